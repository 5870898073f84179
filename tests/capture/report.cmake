tarvelin_add_test(report_test SOURCES report_test.cpp LIBS tarvelin_core GTest::gtest_main)
tarvelin_add_test(link_layer_test SOURCES link_layer_test.cpp LIBS tarvelin_core GTest::gtest_main)
