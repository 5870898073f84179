# Live capture (libpcap), the computer's own address and the system's error texts.
target_sources(tarvelin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/interrupt_signal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/live_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_error.cpp)
