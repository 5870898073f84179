# The capture thread against scripted sources.
tarvelin_add_test(sniffer_thread_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sniffer_thread_test.cpp
  LIBS tarvelin_engine GTest::gtest_main
  LABELS threads)
