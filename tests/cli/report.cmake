tarvelin_add_test(cli_test SOURCES cli_test.cpp LIBS tarvelin_core GTest::gtest_main)
tarvelin_add_test(cli_corpus_test SOURCES corpus_test.cpp LIBS GTest::gtest_main LABELS slow)
