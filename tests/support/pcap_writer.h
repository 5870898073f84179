#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvelin::test {

// Writes a classic little-endian pcap file with microsecond timestamps.
class PcapWriter {
 public:
  // `snapLength`: the most bytes of a frame the capture keeps (see Frame()).
  PcapWriter(const std::string& path, std::uint32_t linkType, std::uint32_t snapLength = 262144)
      : file_(std::fopen(path.c_str(), "wb")), snapLength_(snapLength) {
    Put32(0xA1B2C3D4);
    Put16(2);
    Put16(4);
    Put32(0);
    Put32(0);
    Put32(snapLength);
    Put32(linkType);
  }
  ~PcapWriter() {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  // A frame as the wire carried it; the file keeps its first snapLength bytes.
  void Frame(const std::vector<std::uint8_t>& bytes) {
    const auto kept = std::min(static_cast<std::uint32_t>(bytes.size()), snapLength_);
    Put32(seconds_++);
    Put32(0);
    Put32(kept);
    Put32(static_cast<std::uint32_t>(bytes.size()));
    std::fwrite(bytes.data(), 1, kept, file_);
  }

 private:
  void Put16(std::uint16_t v) { std::fwrite(&v, 2, 1, file_); }  // host order is little-endian
  void Put32(std::uint32_t v) { std::fwrite(&v, 4, 1, file_); }
  std::FILE* file_;
  std::uint32_t snapLength_;
  std::uint32_t seconds_ = 1700000000;
};

}  // namespace tarvelin::test
