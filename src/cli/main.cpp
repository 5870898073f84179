#include <clocale>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "platform/translation.h"

int main(int argc, char** argv) {
  using namespace tarvelin::cli;
  // The system's texts (those libpcap passes on too) in the user's language.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  const CommandLine line = ParseCommandLine(argc - 1, argv + 1);
  if (line.help) {
    const std::string usage = Usage();
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  if (!line.error.empty()) {
    std::fprintf(stderr, "tarvelin-cli: %s\n%s\n", line.error.c_str(),
                 tarvelin::Translate("tarvelin-cli", "Подробнее: 'tarvelin-cli --help'.").c_str());
    return 2;
  }
  const Options& options = line.options;
  if (options.connections) return RunConnections(options);
  if (options.live) return RunLive(options);
  return RunFile(options);
}
