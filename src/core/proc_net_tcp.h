#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/tcp_row.h"

namespace tarvelin {

// An endpoint with the inode of its socket (0 when it has none, as in TIME_WAIT).
struct TcpEndpoint {
  TcpRow row;  // state already mapped to the list's state numbers; pid 0
  std::uint64_t inode = 0;
};

struct ProcNetTcp {
  bool ok = true;
  std::string error;  // what was wrong, with its line number, when !ok
  std::vector<TcpEndpoint> endpoints;
};

// Parses the text of /proc/net/tcp, as written by the kernel of this
// computer (addresses are the kernel's network-order words, printed in the
// computer's own byte order). The heading line is skipped.
ProcNetTcp ParseProcNetTcp(std::string_view text);

}  // namespace tarvelin
