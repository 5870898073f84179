#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"

int main(int argc, char** argv) {
  using namespace tarvelin::cli;
  const CommandLine line = ParseCommandLine(argc - 1, argv + 1);
  if (line.help) {
    std::fwrite(Usage().data(), 1, Usage().size(), stdout);
    return 0;
  }
  if (!line.error.empty()) {
    std::fprintf(stderr, "tarvelin-cli: %s\nTry 'tarvelin-cli --help' for more information.\n",
                 line.error.c_str());
    return 2;
  }
  const Options& options = line.options;
  if (options.connections) return RunConnections(options);
  if (options.live) return RunLive(options);
  return RunFile(options);
}
