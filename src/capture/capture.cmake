# The capture thread and the scripted datagram source.
target_sources(tarvelin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scripted_source.cpp)
target_sources(tarvelin_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sniffer_thread.cpp)
