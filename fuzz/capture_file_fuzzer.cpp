// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary capture files: read through libpcap, stripped, and reported.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "capture/capture_file.h"
#include "core/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  struct TempFile {
    std::string path = "/tmp/tarvelin-fuzz-" + std::to_string(getpid()) + ".pcap";
    ~TempFile() { unlink(path.c_str()); }
  };
  static const TempFile temp;
  const std::string& path = temp.path;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  static tarvelin::ReceiveBuffer buffer;
  static tarvelin::ReportTexts texts;
  tarvelin::CaptureFileSource source(path);
  if (!source.Open("")) {
    std::int32_t packet = 0;
    for (int received;
         (received = source.Receive(buffer)) != tarvelin::DatagramSource::kEndOfSource;) {
      if (const auto length = tarvelin::ReportedLength(received))
        tarvelin::BuildReport(buffer, *length, ++packet, texts);
    }
    source.Close();
  }
  return 0;
}
