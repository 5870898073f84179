#include <cstdio>

#include "cli/commands.h"

namespace tarvelin::cli {

int RunLive(const Options&) {
  std::fputs("tarvelin-cli: live capture is not available in this build\n", stderr);
  return 2;
}

}  // namespace tarvelin::cli
