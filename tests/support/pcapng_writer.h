// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvelin::test {

// Writes a little-endian pcapng file of one section: interfaces (each with a
// link type of its own) and the frames captured on them, in the order given.
class PcapngWriter {
 public:
  explicit PcapngWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    Block(0x0A0D0D0A, {0x4D, 0x3C, 0x2B, 0x1A, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF});  // byte-order magic, version 1.0, section length unknown
  }
  ~PcapngWriter() {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }

  // Describes the next interface (numbered from 0). Returns its number.
  int Interface(std::uint16_t linkType, std::uint32_t snapLength = 262144) {
    std::vector<std::uint8_t> body;
    Put16(body, linkType);
    Put16(body, 0);
    Put32(body, snapLength);
    Block(1, body);
    return interfaces_++;
  }

  // An enhanced packet block: `bytes` as captured on `interface`.
  void Frame(int interface, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> body;
    Put32(body, static_cast<std::uint32_t>(interface));
    Put32(body, 0x00060000);  // time stamp, high and low halves
    Put32(body, seconds_++);
    Put32(body, static_cast<std::uint32_t>(bytes.size()));
    Put32(body, static_cast<std::uint32_t>(bytes.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
    body.resize((body.size() + 3) / 4 * 4, 0);
    Block(6, body);
  }

 private:
  static void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Block(std::uint32_t type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> block;
    const auto length = static_cast<std::uint32_t>(12 + body.size());
    Put32(block, type);
    Put32(block, length);
    block.insert(block.end(), body.begin(), body.end());
    Put32(block, length);
    if (file_) std::fwrite(block.data(), 1, block.size(), file_);
  }

  std::FILE* file_;
  int interfaces_ = 0;
  std::uint32_t seconds_ = 1700000000;
};

}  // namespace tarvelin::test
