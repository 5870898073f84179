# The main window's system services.
tarvelin_add_test(window_platform_test SOURCES window_platform_test.cpp LIBS tarvelin_platform GTest::gtest_main)
