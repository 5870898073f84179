// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"

namespace tarvelin::cli {

struct CommandLine {
  Options options;
  bool help = false;                  // -h/--help: print Usage() and nothing else
  bool version = false;               // --version: print Version() and nothing else
  std::string error;                  // why the arguments were refused; empty when taken
  std::vector<std::string> warnings;  // what to tell about arguments that were taken
};

// Reads the arguments as getopt_long does (values attached or apart, "--"
// ends the options, the words after the options are the capture filter
// expression); argv[0] is the program's name. Long options are taken by
// their whole names only.
CommandLine ParseCommandLine(int argc, char** argv);

// The text that --help prints, in the program's language.
std::string Usage();

// The text that --version prints.
std::string Version();

}  // namespace tarvelin::cli
