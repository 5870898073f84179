# The connection-table benchmark (connections_vs_ss.sh) and its helper that
# holds loopback connections open.
add_executable(open_connections ${CMAKE_CURRENT_LIST_DIR}/open_connections.cpp)
