# The kernel's TCP table and process executables, against ss and fixture trees.
tarvelin_add_test(tcp_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcp_table_test.cpp
  LIBS tarvelin_platform GTest::gtest_main)
target_compile_definitions(tcp_table_test PRIVATE
  CONNECTIONS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/connections/data")
