// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/pcapng_format.h"

#include <algorithm>
#include <cstring>

#include "core/pcap_format.h"

namespace tarvelin {
namespace {

void Put(std::string& out, const void* value, std::size_t size) {
  out.append(static_cast<const char*>(value), size);
}
void Put32(std::string& out, std::uint32_t value) { Put(out, &value, sizeof value); }
void Put16(std::string& out, std::uint16_t value) { Put(out, &value, sizeof value); }
void PadTo4(std::string& out, std::size_t from) {
  out.append((4 - (out.size() - from) % 4) % 4, '\0');
}

// Ends the block that starts at `start` in `out`: its total length at both ends.
void EndBlock(std::string& out, std::size_t start) {
  const auto total = static_cast<std::uint32_t>(out.size() - start + 4);
  std::memcpy(out.data() + start + 4, &total, sizeof total);
  Put32(out, total);
}

}  // namespace

std::string PcapngBuilder::SectionHeader() const {
  std::string out;
  Put32(out, kPcapngSectionHeaderType);
  Put32(out, 0);           // the total length, written at the end
  Put32(out, 0x1A2B3C4D);  // the byte-order magic, in this machine's order
  Put16(out, 1);           // version 1.0
  Put16(out, 0);
  const std::int64_t unknownLength = -1;
  Put(out, &unknownLength, sizeof unknownLength);
  EndBlock(out, 0);
  return out;
}

std::uint32_t PcapngBuilder::AppendInterface(std::string& out, int linkType) {
  const int fileLinkType = static_cast<int>(FileLinkType(linkType));
  const auto known = std::find(linkTypes_.begin(), linkTypes_.end(), fileLinkType);
  if (known != linkTypes_.end()) return static_cast<std::uint32_t>(known - linkTypes_.begin());
  const std::size_t start = out.size();
  Put32(out, kPcapngInterfaceType);
  Put32(out, 0);
  Put16(out, static_cast<std::uint16_t>(fileLinkType));
  Put16(out, 0);
  Put32(out, snapLength_);
  EndBlock(out, start);  // no options: time stamps in microseconds, the default
  linkTypes_.push_back(fileLinkType);
  return static_cast<std::uint32_t>(linkTypes_.size() - 1);
}

void PcapngBuilder::AppendFrame(std::string& out, const CapturedFrame& frame,
                                std::string_view comment) {
  const std::uint32_t interfaceId = AppendInterface(out, frame.linkType);
  const std::size_t start = out.size();
  Put32(out, kPcapngEnhancedPacketType);
  Put32(out, 0);
  Put32(out, interfaceId);
  const auto stamp = static_cast<std::uint64_t>(frame.seconds) * 1000000u + frame.microseconds;
  Put32(out, static_cast<std::uint32_t>(stamp >> 32));
  Put32(out, static_cast<std::uint32_t>(stamp));
  Put32(out, static_cast<std::uint32_t>(frame.bytes.size()));
  Put32(out, std::max<std::uint32_t>(frame.originalLength,
                                     static_cast<std::uint32_t>(frame.bytes.size())));
  const std::size_t data = out.size();
  out.append(reinterpret_cast<const char*>(frame.bytes.data()), frame.bytes.size());
  PadTo4(out, data);
  if (!comment.empty()) {
    // An option's value is at most 65,535 bytes.
    const std::string_view text = comment.substr(0, 0xFFFF);
    Put16(out, kPcapngCommentOption);
    Put16(out, static_cast<std::uint16_t>(text.size()));
    const std::size_t value = out.size();
    out.append(text);
    PadTo4(out, value);
    Put32(out, 0);  // opt_endofopt
  }
  EndBlock(out, start);
}

}  // namespace tarvelin
