// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary datagram sequences into one receive buffer, as a capture thread
// takes them: each datagram is a 2-byte length followed by its bytes. An IPv6
// datagram's texts are built again with every byte past its length changed:
// they must not change, since the IPv6 report reads nothing there.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/report.h"

namespace {

void FlipPast(tarvelin::ReceiveBuffer& buffer, std::size_t length) {
  for (std::size_t i = length; i < buffer.size(); ++i) buffer[i] ^= 0xFF;
}

bool Same(const tarvelin::ReportTexts& a, const tarvelin::ReportTexts& b) {
  return a.FPacketText == b.FPacketText && a.FIPHeaderText == b.FIPHeaderText &&
         a.FTCPHeaderText == b.FTCPHeaderText && a.FSourceIP == b.FSourceIP &&
         a.FDestIP == b.FDestIP;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tarvelin::ReceiveBuffer buffer;
  static tarvelin::ReportTexts texts;
  std::memset(buffer.data(), 0, buffer.size());
  // Numbered as the capture thread numbers them: a 32-bit count that runs
  // over into negative numbers after 2,147,483,647.
  std::uint32_t packet = 0x7FFFFFF0;
  while (size >= 2) {
    std::size_t length = static_cast<std::size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    const std::size_t given = length < size ? length : size;
    std::memcpy(buffer.data(), data, given);  // a datagram may claim more than follows
    data += given;
    size -= given;
    if (length <= 20) continue;
    tarvelin::BuildReport(buffer, static_cast<std::uint16_t>(length),
                          static_cast<std::int32_t>(++packet), texts);
    const std::string& report = texts.FPacketText;
    const std::size_t lines = (length + 15) / 16;
    if (report.size() < lines * 63 || report.compare(report.size() - 4, 4, "\r\n\r\n") != 0 ||
        texts.FSourceIP.size() < 15 || texts.FIPHeaderText.empty()) {
      std::abort();
    }
    if ((buffer[0] >> 4) == 6) {
      static tarvelin::ReportTexts again;
      FlipPast(buffer, length);
      tarvelin::BuildReport(buffer, static_cast<std::uint16_t>(length),
                            static_cast<std::int32_t>(packet), again);
      FlipPast(buffer, length);
      if (!Same(texts, again) || texts.FSourceIP.size() != 39 || texts.FDestIP.size() != 39) {
        std::abort();
      }
    }
  }
  return 0;
}
