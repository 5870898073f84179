target_sources(tarvelin_core PRIVATE filter.cpp)
