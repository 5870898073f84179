# The packet pane (needs Qt; runs on the offscreen platform).
if(TARVELIN_BUILD_GUI)
  tarvelin_add_test(packet_pane_test SOURCES packet_pane_test.cpp
    LIBS tarvelin_gui Qt6::Test LABELS gui)
endif()
