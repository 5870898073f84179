# The main window, capture control, filter and display, packet log.
set(_gui_main ${PROJECT_SOURCE_DIR}/tests/gui_test_main.cpp)
foreach(_test form1_test show_packet_test capture_control_test packet_log_test)
  tarvelin_add_test(${_test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}.cpp ${_gui_main}
    LIBS tarvelin_gui LABELS gui)
endforeach()

# The window capturing live in a network namespace: root only, one at a time
# with the other live tests (hence declared without tarvelin_add_test).
add_executable(window_live_test ${CMAKE_CURRENT_LIST_DIR}/window_live_test.cpp ${_gui_main})
target_link_libraries(window_live_test PRIVATE tarvelin_gui GTest::gtest GTest::gmock)
target_include_directories(window_live_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
gtest_discover_tests(window_live_test DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS "gui;live" RESOURCE_LOCK netns)

# `cmake --install` puts the program, its desktop entry and its icons in place.
add_test(NAME window_install
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check -P ${CMAKE_CURRENT_LIST_DIR}/install_check.cmake)
set_tests_properties(window_install PROPERTIES LABELS gui)
