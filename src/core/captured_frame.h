// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarvelin {

// A frame as it was captured: its bytes from the link-layer header on, the
// link type they are framed in, when it was captured and how long it was on
// the wire. Its bytes belong to whoever gave it out.
struct CapturedFrame {
  CapturedFrame() = default;
  CapturedFrame(std::span<const std::uint8_t> frameBytes, int frameLinkType,
                std::int64_t frameSeconds, std::uint32_t frameMicroseconds,
                std::uint32_t frameOriginalLength, std::string_view frameProcess = {})
      : bytes(frameBytes),
        linkType(frameLinkType),
        seconds(frameSeconds),
        microseconds(frameMicroseconds),
        originalLength(frameOriginalLength),
        process(frameProcess) {}

  std::span<const std::uint8_t> bytes;  // as captured, link-layer header included
  int linkType = -1;                    // a DLT value, as libpcap reports it
  std::int64_t seconds = 0;             // capture time since the epoch: seconds
  std::uint32_t microseconds = 0;       // and microseconds
  std::uint32_t originalLength = 0;  // on the wire; more than bytes.size() when the capture cut it
  // The program of its datagram, as found when it was captured ("NAME (PID)",
  // "uid UID", "?"); empty when nobody looked. Held as its bytes are.
  std::string_view process;
};

}  // namespace tarvelin
