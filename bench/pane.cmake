# The packet pane against the stock QPlainTextEdit pane (offscreen), alone and
# through the main window under a flood of reports.
if(TARGET tarvelin_gui)
  add_executable(pane_bench ${CMAKE_CURRENT_LIST_DIR}/pane_bench.cpp)
  target_link_libraries(pane_bench PRIVATE tarvelin_gui benchmark::benchmark)
  add_executable(window_flood_bench ${CMAKE_CURRENT_LIST_DIR}/window_flood_bench.cpp)
  target_link_libraries(window_flood_bench PRIVATE tarvelin_gui benchmark::benchmark)
endif()
