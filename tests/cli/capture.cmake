# tarvelin-cli -i on the loopback interface: root only, one live test at a time.
add_executable(cli_live_test ${CMAKE_CURRENT_LIST_DIR}/live_command_test.cpp)
target_link_libraries(cli_live_test PRIVATE tarvelin_platform GTest::gtest_main GTest::gtest)
target_compile_definitions(cli_live_test PRIVATE
  TARVELIN_CLI_PATH="$<TARGET_FILE:tarvelin-cli>")
add_dependencies(cli_live_test tarvelin-cli)
gtest_discover_tests(cli_live_test DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS live RESOURCE_LOCK netns)
