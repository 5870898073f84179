// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/pcap_format.h"

namespace tarvelin::test {

// Writes a classic pcap file with microsecond timestamps, one second apart
// unless each frame's is given.
class PcapWriter {
 public:
  // `snapLength`: the most bytes of a frame the capture keeps (see Frame()).
  PcapWriter(const std::string& path, std::uint32_t linkType, std::uint32_t snapLength = 262144)
      : file_(std::fopen(path.c_str(), "wb")), snapLength_(snapLength) {
    Write(PcapFileHeader(snapLength, linkType));
  }
  ~PcapWriter() {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  // A frame as the wire carried it; the file keeps its first snapLength bytes.
  void Frame(const std::vector<std::uint8_t>& bytes) {
    const auto kept = std::min(bytes.size(), std::size_t{snapLength_});
    std::string record;
    AppendPcapRecord(record, seconds_++, 0, std::span(bytes.data(), kept),
                     static_cast<std::uint32_t>(bytes.size()));
    Write(record);
  }
  // A frame of which `captured` was kept, `length` bytes on the wire, captured
  // at `seconds` and `microseconds`.
  void FrameAt(const std::vector<std::uint8_t>& captured, std::uint32_t length,
               std::uint32_t seconds, std::uint32_t microseconds) {
    std::string record;
    AppendPcapRecord(record, seconds, microseconds, std::span(captured.data(), captured.size()),
                     length);
    Write(record);
  }

 private:
  void Write(const std::string& bytes) {
    if (file_) std::fwrite(bytes.data(), 1, bytes.size(), file_);
  }
  std::FILE* file_;
  std::uint32_t snapLength_;
  std::uint32_t seconds_ = 1700000000;
};

}  // namespace tarvelin::test
