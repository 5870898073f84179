// Arbitrary capture files: read through libpcap, stripped, and reported.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/report.h"
#include "platform/capture_file.h"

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

  static std::vector<std::uint8_t> buffer(tarvelin::kReceiveBufferSize);
  static tarvelin::ReportTexts texts;
  tarvelin::CaptureFileSource source(path);
  if (!source.Open("")) {
    std::int32_t packet = 0;
    for (int length; (length = source.Receive(buffer.data(), buffer.size())) !=
                     tarvelin::DatagramSource::kEndOfSource;) {
      if (length > 20) {
        tarvelin::BuildReport(buffer.data(), static_cast<std::uint16_t>(length), ++packet, texts);
      }
    }
    source.Close();
  }
  return 0;
}
