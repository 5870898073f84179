# The help and information windows, opened from the main window.
tarvelin_add_test(windows_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp ${PROJECT_SOURCE_DIR}/tests/gui_test_main.cpp
  LIBS tarvelin_gui Qt6::Test
  LABELS gui)
