# The packet pane: a fixed-pitch text view for a flood of reports.
if(TARVELIN_BUILD_GUI)
  target_sources(tarvelin_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/packet_pane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packet_pane.h
    ${CMAKE_CURRENT_LIST_DIR}/packet_pane_accessible.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packet_pane_accessible.h)
endif()
