# The loopback UDP flood of bench/capture_flood.sh.
add_executable(tarvelin_udp_flood ${CMAKE_CURRENT_LIST_DIR}/udp_flood.cpp)
