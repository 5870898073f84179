// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <string>

namespace tarvelin {

// Counts of one live capture.
struct CaptureStats {
  std::uint64_t datagrams = 0;     // IP datagrams the capture delivered
  std::uint64_t received = 0;      // frames the kernel passed through the filter
  std::uint64_t dropped = 0;       // frames the kernel dropped for want of buffer room
  std::uint64_t spoolDropped = 0;  // frames dropped for want of room in the spool behind it
  std::uint64_t notIp = 0;         // frames that carried no IPv4 or IPv6 datagram
  std::uint64_t otherVersion = 0;  // datagrams of the IP version left out
  // Why the file the frames were saved to (when they were) is not whole:
  // the system's description of the refused write, with the file's name;
  // empty while it is.
  std::string saveError;
  // Why the spool behind the capture dropped frames other than for want of
  // room: its file's folder and the refused write; empty while none was.
  std::string spoolError;
};

}  // namespace tarvelin
