# Tests of the connection list's pure logic.
tarvelin_add_test(connections_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tcp_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bounds_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_rows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proc_net_tcp_test.cpp
  LIBS tarvelin_core GTest::gtest_main)
