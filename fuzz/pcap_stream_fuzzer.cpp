// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary pcap streams, as a helper on another computer could send them:
// read through the stream reader the front ends use, each frame stripped of
// its link layer and reported (AddressSanitizer catches a read past a frame).
#include <algorithm>
#include <cstdint>
#include <span>

#include <sys/mman.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include "capture/pcap_stream.h"
#include "core/link_layer.h"
#include "core/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("tarvelin-fuzz-stream", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (std::size_t written = 0; written < size;) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) {
      ::close(fd);
      return 0;
    }
    written += static_cast<std::size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return 0;
  }
  static tarvelin::ReceiveBuffer buffer;
  static tarvelin::ReportTexts texts;
  tarvelin::PcapStream stream;
  if (stream.Open(fd)) {  // the stream owns the descriptor from here
    std::int32_t packet = 0;
    const pcap_pkthdr* header = nullptr;
    const unsigned char* bytes = nullptr;
    while (stream.Next(header, bytes) == tarvelin::PcapStream::Status::kFrame) {
      const auto datagram = tarvelin::StripLinkLayer(
          stream.LinkType(), std::span<const std::uint8_t>(bytes, header->caplen));
      const std::size_t length = std::min(datagram.size(), buffer.size());
      std::copy_n(datagram.data(), length, buffer.begin());
      if (const auto reported = tarvelin::ReportedLength(static_cast<int>(length))) {
        tarvelin::BuildReport(buffer, *reported, ++packet, texts);
      }
    }
  }
  stream.Close();
  return 0;
}
