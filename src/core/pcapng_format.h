// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// The pcapng file format, as far as Tarvelin writes it: a section header,
// an interface description for each link type as it first appears, and one
// enhanced packet block per frame with an optional comment (opt_comment),
// all numbers in this machine's byte order, time stamps in microseconds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/captured_frame.h"

namespace tarvelin {

inline constexpr std::uint32_t kPcapngSectionHeaderType = 0x0A0D0D0A;
inline constexpr std::uint32_t kPcapngInterfaceType = 1;
inline constexpr std::uint32_t kPcapngEnhancedPacketType = 6;
inline constexpr std::uint16_t kPcapngCommentOption = 1;
// What a frame's comment begins with when it names the program of its
// datagram: "process: firefox-esr (4242)".
inline constexpr std::string_view kPcapngProcessComment = "process: ";

// Builds a pcapng file block by block into strings the caller writes out.
class PcapngBuilder {
 public:
  explicit PcapngBuilder(std::uint32_t snapLength) : snapLength_(snapLength) {}

  // The section header: the file's first bytes.
  std::string SectionHeader() const;
  // Appends an interface description of `linkType` to `out` unless one was
  // appended before. Returns the interface's id.
  std::uint32_t AppendInterface(std::string& out, int linkType);
  // Appends `frame` to `out` with `comment` (none when empty), after an
  // interface description of its link type when it is the first of it.
  void AppendFrame(std::string& out, const CapturedFrame& frame, std::string_view comment);

 private:
  std::uint32_t snapLength_;
  std::vector<int> linkTypes_;  // the interfaces described, by their ids
};

}  // namespace tarvelin
