#pragma once

#include <string>
#include <string_view>

#include "cli/commands.h"

namespace tarvelin::cli {

struct CommandLine {
  Options options;
  bool help = false;  // -h/--help: print Usage() and nothing else
  std::string error;  // why the arguments were refused; empty when they were taken
};

// Reads the arguments that follow the program name.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The text that --help prints, in the program's language.
std::string Usage();

}  // namespace tarvelin::cli
