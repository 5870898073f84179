# The filter and display step, the packet log's format, the plain packet pane.
target_sources(tarvelin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/log_format.cpp)
if(TARGET tarvelin_gui)
  target_sources(tarvelin_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/plain_text_pane.h
    ${CMAKE_CURRENT_LIST_DIR}/plain_text_pane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/show_packet.h
    ${CMAKE_CURRENT_LIST_DIR}/show_packet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_pane_factory.cpp)
endif()
