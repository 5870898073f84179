# Connection list: the kernel's TCP table and process executables.
target_sources(tarvelin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tcp_sources.h
  ${CMAKE_CURRENT_LIST_DIR}/tcp_table.cpp)
