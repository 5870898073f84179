# The main window's system services: interface list, reverse lookup, time of
# day, code page of the log, home directory.
target_sources(tarvelin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/charset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interfaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_time.cpp)
