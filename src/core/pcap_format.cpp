// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/pcap_format.h"

#include <algorithm>
#include <cstring>

#include "core/link_layer.h"

namespace tarvelin {
namespace {

void Put(std::string& out, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, sizeof bytes);
  out.append(bytes, sizeof bytes);
}

void Put(std::string& out, std::uint16_t value) {
  char bytes[2];
  std::memcpy(bytes, &value, sizeof bytes);
  out.append(bytes, sizeof bytes);
}

}  // namespace

std::string PcapFileHeader(std::uint32_t snapLength, std::uint32_t linkType) {
  std::string header;
  header.reserve(kPcapFileHeaderSize);
  Put(header, std::uint32_t{0xa1b2c3d4});  // microsecond time stamps
  Put(header, std::uint16_t{2});           // version 2.4
  Put(header, std::uint16_t{4});
  Put(header, std::uint32_t{0});  // time zone offset
  Put(header, std::uint32_t{0});  // time stamp accuracy
  Put(header, snapLength);
  Put(header, linkType);
  return header;
}

void AppendPcapRecord(std::string& out, std::uint32_t seconds, std::uint32_t microseconds,
                      std::span<const std::uint8_t> captured, std::uint32_t originalLength) {
  Put(out, seconds);
  Put(out, microseconds);
  Put(out, static_cast<std::uint32_t>(captured.size()));
  Put(out, originalLength);
  out.append(reinterpret_cast<const char*>(captured.data()), captured.size());
}

void AppendPcapRecord(std::string& out, const CapturedFrame& frame) {
  AppendPcapRecord(out, static_cast<std::uint32_t>(frame.seconds), frame.microseconds, frame.bytes,
                   frame.originalLength);
}

std::uint32_t FileLinkType(int linkType) {
  if (linkType == link_type::kRaw || linkType == link_type::kRawOpenBsd) {
    return link_type::kRawLinkType;
  }
  return static_cast<std::uint32_t>(linkType);
}

CapturedFrame AsRawIpFrame(const CapturedFrame& frame) {
  CapturedFrame raw = frame;
  raw.linkType = link_type::kRawLinkType;
  raw.bytes = StripLinkLayer(frame.linkType, frame.bytes);
  if (raw.bytes.empty()) {
    raw.originalLength = 0;
    return raw;
  }
  const auto header = static_cast<std::uint32_t>(raw.bytes.data() - frame.bytes.data());
  const auto kept = static_cast<std::uint32_t>(raw.bytes.size());
  // A frame captured whole was a datagram of what is kept (padding left out);
  // one the capture cut was longer by what the cut took.
  const bool whole = frame.bytes.size() >= frame.originalLength;
  raw.originalLength =
      whole ? kept : std::max(kept, frame.originalLength - std::min(header, frame.originalLength));
  return raw;
}

}  // namespace tarvelin
