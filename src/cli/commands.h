#pragma once

#include <cstdint>
#include <string>

#include "core/filter.h"

namespace tarvelin::cli {

struct Options {
  std::string readFile;    // -r FILE
  std::string liveTarget;  // -i ADDRESS|INTERFACE ("" with `live`: the address GetLocalIP finds)
  bool live = false;
  std::string writeFile;       // -w FILE: the frames captured (-i) or reported (-r)
  int bufferKiB = 0;           // -B KiB: the kernel's capture buffer (live only); 0 for the default
  std::int64_t spoolMiB = -1;  // --spool MiB: the spool file's limit (live only); -1: default
  std::int64_t count = -1;     // -c N: stop after N reports; -1 for no limit
  bool ipHeader = false;       // --ip-header
  bool tcpHeader = false;      // --tcp-header
  FilterSettings filter;       // --outgoing A, --from A --to B, --between A B
  bool connections = false;    // --connections
};

// Each returns the process exit status.
int RunFile(const Options& options);         // reports of a capture file
int RunLive(const Options& options);         // reports of a live capture
int RunConnections(const Options& options);  // the TCP connection table

}  // namespace tarvelin::cli
