# Connection list: state texts, rows, bounds and the /proc/net/tcp parser
# (pure), and the main window's list and bounds handlers.
target_sources(tarvelin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tcp_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bounds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proc_net_tcp.cpp)
if(TARVELIN_BUILD_GUI)
  target_sources(tarvelin_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/form1_connections.cpp)
endif()
