// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <span>

namespace tarvelin {

// A frame as it was captured: its bytes from the link-layer header on, the
// link type they are framed in, when it was captured and how long it was on
// the wire. Its bytes belong to whoever gave it out.
struct CapturedFrame {
  std::span<const std::uint8_t> bytes;  // as captured, link-layer header included
  int linkType = -1;                    // a DLT value, as libpcap reports it
  std::int64_t seconds = 0;             // capture time since the epoch: seconds
  std::uint32_t microseconds = 0;       // and microseconds
  std::uint32_t originalLength = 0;  // on the wire; more than bytes.size() when the capture cut it
};

}  // namespace tarvelin
