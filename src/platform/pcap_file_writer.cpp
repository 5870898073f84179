#include "platform/pcap_file_writer.h"

#include <span>

#include <pcap/pcap.h>

#include "core/pcap_format.h"

namespace tarvelin {

int PcapFileWriter::Create(const std::string& path, int linkType, int snapLength) {
  if (const int error = file_.Create(path); error != 0) return error;
  return file_.Write(
      PcapFileHeader(static_cast<std::uint32_t>(snapLength), static_cast<std::uint32_t>(linkType)));
}

int PcapFileWriter::Write(const pcap_pkthdr& header, const unsigned char* bytes) {
  record_.clear();
  AppendPcapRecord(record_, static_cast<std::uint32_t>(header.ts.tv_sec),
                   static_cast<std::uint32_t>(header.ts.tv_usec), std::span(bytes, header.caplen),
                   header.len);
  return file_.Write(record_);
}

int PcapFileWriter::Close() { return file_.Close(); }

}  // namespace tarvelin
