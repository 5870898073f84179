tarvelin_add_test(filter_test SOURCES filter_test.cpp LIBS tarvelin_core GTest::gtest_main)
