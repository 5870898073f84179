# The packet log's format; the plain packet pane.
tarvelin_add_test(log_format_test SOURCES log_format_test.cpp LIBS tarvelin_core GTest::gtest_main)
if(TARGET tarvelin_gui)
  tarvelin_add_test(plain_text_pane_test
    SOURCES plain_text_pane_test.cpp ${PROJECT_SOURCE_DIR}/tests/gui_test_main.cpp
    LIBS tarvelin_gui LABELS gui)
endif()
