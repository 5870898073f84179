#include <cstdio>

#include "cli/commands.h"

namespace tarvelin::cli {

int RunConnections(const Options&) {
  std::fputs("tarvelin-cli: the connection table is not available in this build\n", stderr);
  return 2;
}

}  // namespace tarvelin::cli
