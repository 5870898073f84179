// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// The classic pcap file format: a file header, then one record per frame
// (time stamp in seconds and microseconds, captured and original length, the
// captured bytes), all numbers in this machine's byte order.

#include <cstdint>
#include <span>
#include <string>

#include "core/captured_frame.h"

namespace tarvelin {

inline constexpr std::size_t kPcapFileHeaderSize = 24;
inline constexpr std::size_t kPcapRecordHeaderSize = 16;
// The snap length written when frames of any length may follow (libpcap's largest).
inline constexpr std::uint32_t kPcapMaxSnapLength = 262144;

// The 24-byte file header for frames of `linkType` (a DLT value) cut at `snapLength`.
std::string PcapFileHeader(std::uint32_t snapLength, std::uint32_t linkType);

// Appends one record to `out` (no allocation once `out` has grown).
void AppendPcapRecord(std::string& out, std::uint32_t seconds, std::uint32_t microseconds,
                      std::span<const std::uint8_t> captured, std::uint32_t originalLength);
void AppendPcapRecord(std::string& out, const CapturedFrame& frame);

// The link type a pcap file names for frames of `linkType` (a DLT value): the
// same number, but 101 for raw IP, whose DLT value differs between systems.
std::uint32_t FileLinkType(int linkType);

// `frame` as a raw IP frame (link type 101): its IPv4 or IPv6 datagram alone,
// without the link-layer header and padding, at the same time. Empty bytes
// when it carries neither. For frames of several link types, which one pcap
// file cannot hold as they are.
CapturedFrame AsRawIpFrame(const CapturedFrame& frame);

}  // namespace tarvelin
