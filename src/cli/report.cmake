target_sources(tarvelin-cli PRIVATE options.cpp report_printer.cpp file_command.cpp)
