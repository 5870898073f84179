tarvelin_add_test(cli_corpus_test SOURCES corpus_test.cpp LIBS GTest::gtest_main LABELS slow)
