# The packet pane against the stock QPlainTextEdit pane (offscreen).
if(TARGET tarvelin_gui)
  add_executable(pane_bench ${CMAKE_CURRENT_LIST_DIR}/pane_bench.cpp)
  target_link_libraries(pane_bench PRIVATE tarvelin_gui benchmark::benchmark)
endif()
