target_sources(tarvelin_core PRIVATE report.cpp link_layer.cpp)
