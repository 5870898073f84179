#include "core/pcap_format.h"

#include <cstring>

namespace tarvelin {
namespace {

void Put(std::string& out, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, sizeof bytes);
  out.append(bytes, sizeof bytes);
}

void Put(std::string& out, std::uint16_t value) {
  char bytes[2];
  std::memcpy(bytes, &value, sizeof bytes);
  out.append(bytes, sizeof bytes);
}

}  // namespace

std::string PcapFileHeader(std::uint32_t snapLength, std::uint32_t linkType) {
  std::string header;
  header.reserve(kPcapFileHeaderSize);
  Put(header, std::uint32_t{0xa1b2c3d4});  // microsecond time stamps
  Put(header, std::uint16_t{2});           // version 2.4
  Put(header, std::uint16_t{4});
  Put(header, std::uint32_t{0});  // time zone offset
  Put(header, std::uint32_t{0});  // time stamp accuracy
  Put(header, snapLength);
  Put(header, linkType);
  return header;
}

void AppendPcapRecord(std::string& out, std::uint32_t seconds, std::uint32_t microseconds,
                      std::span<const std::uint8_t> captured, std::uint32_t originalLength) {
  Put(out, seconds);
  Put(out, microseconds);
  Put(out, static_cast<std::uint32_t>(captured.size()));
  Put(out, originalLength);
  out.append(reinterpret_cast<const char*>(captured.data()), captured.size());
}

}  // namespace tarvelin
