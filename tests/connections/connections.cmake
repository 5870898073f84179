# Tests of the connection list's pure logic.
tarvelin_add_test(connections_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tcp_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bounds_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_rows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proc_net_tcp_test.cpp
  LIBS tarvelin_core GTest::gtest_main)

# tarvelin-cli --connections on the live table.
tarvelin_add_test(cli_connections_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_connections_test.cpp
  LIBS GTest::gtest_main)

# The list and the bounds button on the main window (offscreen).
if(TARVELIN_BUILD_GUI)
  tarvelin_add_test(connection_list_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/connection_list_test.cpp
      ${PROJECT_SOURCE_DIR}/tests/gui_test_main.cpp
    LIBS tarvelin_gui Qt6::Test
    LABELS gui)
  # With a capture running on a scripted source (a capture thread).
  tarvelin_add_test(connection_capture_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/connection_capture_test.cpp
      ${PROJECT_SOURCE_DIR}/tests/gui_test_main.cpp
    LIBS tarvelin_gui
    LABELS gui)
endif()
