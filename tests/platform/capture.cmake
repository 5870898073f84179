# The computer's own address, error texts and live capture.
tarvelin_add_test(local_address_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/local_address_test.cpp
  LIBS tarvelin_platform GTest::gtest_main)

tarvelin_add_test(live_source_errors_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_source_errors_test.cpp
  LIBS tarvelin_engine GTest::gtest_main
  LABELS threads)

# Live capture in network namespaces: root only, one at a time. Declared here
# rather than with tarvelin_add_test so that its tests get the netns lock.
add_executable(live_capture_test ${CMAKE_CURRENT_LIST_DIR}/live_capture_test.cpp)
target_link_libraries(live_capture_test PRIVATE tarvelin_engine GTest::gtest_main GTest::gtest)
target_include_directories(live_capture_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
gtest_discover_tests(live_capture_test DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS live RESOURCE_LOCK netns)
