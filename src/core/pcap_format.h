#pragma once

// The classic pcap file format: a file header, then one record per frame
// (time stamp in seconds and microseconds, captured and original length, the
// captured bytes), all numbers in this machine's byte order.

#include <cstdint>
#include <span>
#include <string>

namespace tarvelin {

inline constexpr std::size_t kPcapFileHeaderSize = 24;
inline constexpr std::size_t kPcapRecordHeaderSize = 16;

// The 24-byte file header for frames of `linkType` (a DLT value) cut at `snapLength`.
std::string PcapFileHeader(std::uint32_t snapLength, std::uint32_t linkType);

// Appends one record to `out` (no allocation once `out` has grown).
void AppendPcapRecord(std::string& out, std::uint32_t seconds, std::uint32_t microseconds,
                      std::span<const std::uint8_t> captured, std::uint32_t originalLength);

}  // namespace tarvelin
