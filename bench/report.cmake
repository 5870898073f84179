add_executable(report_bench report_bench.cpp)
target_link_libraries(report_bench PRIVATE tarvelin_core benchmark::benchmark)
# Writes the capture that cli_vs_tcpdump.sh times tarvelin-cli and tcpdump on.
add_executable(make_capture make_capture.cpp)
