tarvelin_add_test(report_test SOURCES report_test.cpp LIBS tarvelin_core GTest::gtest_main)
