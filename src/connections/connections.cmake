# Connection list: the main window's list and bounds handlers.
if(TARVELIN_BUILD_GUI)
  target_sources(tarvelin_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/form1_connections.cpp)
endif()
