// SPDX-License-Identifier: GPL-2.0-or-later
// BuildReport per datagram size, beside a plain printf-style build of the same
// report (the peer): the ratio of the two shows what the table-driven dump and
// the reused texts buy. The same for an IPv6 datagram (TCP after a hop-by-hop
// header), whose report walks the extension headers and writes RFC 5952
// addresses.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/report.h"
#include "support/datagram.h"

namespace {

// A receive buffer of noise with a TCP datagram's IP header of `length` at its start.
std::unique_ptr<tarvelin::ReceiveBuffer> MakeBuffer(std::size_t length) {
  auto buffer = std::make_unique<tarvelin::ReceiveBuffer>();
  std::uint32_t seed = 12345;
  for (auto& b : *buffer) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  const auto header = tarvelin::test::BuildDatagram({.size = 20,
                                                     .source = {192, 0, 2, 10},
                                                     .dest = {198, 51, 100, 7},
                                                     .protocol = 6,
                                                     .ttl = 128,
                                                     .id = 0x4A3C,
                                                     .checksum = 0x0449,
                                                     .transportHeader = false});
  std::copy(header.begin(), header.end(), buffer->begin());
  (*buffer)[2] = static_cast<std::uint8_t>(length >> 8);  // the total length claimed
  (*buffer)[3] = static_cast<std::uint8_t>(length);
  return buffer;
}

// A receive buffer of noise with an IPv6 header, a hop-by-hop header and a TCP
// header at its start, the payload length saying `length`.
std::unique_ptr<tarvelin::ReceiveBuffer> MakeBuffer6(std::size_t length) {
  auto buffer = MakeBuffer(length);
  const std::uint8_t headers[] = {0x60, 0x01, 0x23, 0x45,
                                  static_cast<std::uint8_t>((length - 40) >> 8),
                                  static_cast<std::uint8_t>(length - 40), 0, 64,
                                  // 2001:db8::1:0:0:1
                                  0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1,
                                  // 2001:db8:aa::2
                                  0x20, 0x01, 0x0D, 0xB8, 0x00, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                  // hop-by-hop: router alert, PadN
                                  6, 0, 0x05, 0x02, 0x00, 0x00, 0x01, 0x00,
                                  // TCP 49152 -> 443
                                  0xC0, 0x00, 0x01, 0xBB, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0x50,
                                  0x18, 0xFF, 0xFF, 0x1A, 0x2B, 0, 0};
  std::copy(std::begin(headers), std::end(headers), buffer->begin());
  return buffer;
}

void BM_BuildReport(benchmark::State& state) {
  const auto length = static_cast<std::uint16_t>(state.range(0));
  const auto buffer = MakeBuffer(length);
  tarvelin::ReportTexts texts;
  std::int32_t packet = 0;
  for (auto _ : state) {
    tarvelin::BuildReport(*buffer, length, ++packet, texts);
    benchmark::DoNotOptimize(texts.FPacketText.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void BM_BuildReportIpv6(benchmark::State& state) {
  const auto length = static_cast<std::uint16_t>(state.range(0));
  const auto buffer = MakeBuffer6(length);
  tarvelin::ReportTexts texts;
  std::int32_t packet = 0;
  for (auto _ : state) {
    tarvelin::BuildReport(*buffer, length, ++packet, texts);
    benchmark::DoNotOptimize(texts.FPacketText.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

// Where the peer finds what it prints: the hop limit or TTL, the ports, the
// address texts (fixed, as the peer does not format addresses) and their width.
struct Layout {
  std::size_t ttlAt, portsAt;
  const char* source;
  const char* dest;
  int width;
};
constexpr Layout kIpv4Layout = {8, 20, "192.0.2.10", "198.51.100.7", 15};
constexpr Layout kIpv6Layout = {7, 48, "2001:db8::1:0:0:1", "2001:db8:aa::2", 39};

// The peer: the same texts built with snprintf and string appends, a line at a time.
void PrintfReport(const std::uint8_t* b, std::size_t length, int packet, std::string& out,
                  const Layout& layout = kIpv4Layout) {
  char line[128];
  out.clear();
  out += "==============================================================================\r\n";
  std::snprintf(line, sizeof line, "Packet ID: %-5d TTL: %d\r\n", packet, b[layout.ttlAt]);
  out += line;
  std::snprintf(line, sizeof line, "Packet size: %-5d bytes type: %s\r\n", static_cast<int>(length),
                "TCP");
  out += line;
  const std::size_t p = layout.portsAt;
  std::snprintf(line, sizeof line, "Source IP      : %*s: %d\r\n", layout.width, layout.source,
                b[p] << 8 | b[p + 1]);
  out += line;
  std::snprintf(line, sizeof line, "Destination IP : %*s: %d\r\n", layout.width, layout.dest,
                b[p + 2] << 8 | b[p + 3]);
  out += line;
  out += "------------------------------ Packet dump -----------------------------------\r\n";
  std::string column;
  int label = 0;
  std::size_t j = 0;
  while (j < length) {
    std::snprintf(line, sizeof line, "%.6d ", label);
    out += line;
    column.clear();
    std::size_t i = 0;
    for (; i < 16 && j < length; ++i, ++j) {
      if (i == 8) out += "| ";
      std::snprintf(line, sizeof line, "%02X ", b[j]);
      out += line;
      column += (b[j] >= 25 && b[j] <= 127) ? static_cast<char>(b[j]) : '.';
    }
    out.append(3 * (16 - i) + (i <= 8 ? 2 : 0) + 4, ' ');
    out += column;
    out += "\r\n";
    label += 10;
  }
  out += "\r\n";
}

void BM_PrintfReport(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const auto buffer = MakeBuffer(length);
  std::string out;
  int packet = 0;
  for (auto _ : state) {
    PrintfReport(buffer->data(), length, ++packet, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void BM_PrintfReportIpv6(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const auto buffer = MakeBuffer6(length);
  std::string out;
  int packet = 0;
  for (auto _ : state) {
    PrintfReport(buffer->data(), length, ++packet, out, kIpv6Layout);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

BENCHMARK(BM_BuildReport)->Arg(40)->Arg(576)->Arg(1500)->Arg(65535);
BENCHMARK(BM_PrintfReport)->Arg(40)->Arg(576)->Arg(1500)->Arg(65535);
BENCHMARK(BM_BuildReportIpv6)->Arg(68)->Arg(576)->Arg(1500)->Arg(65535);
BENCHMARK(BM_PrintfReportIpv6)->Arg(68)->Arg(576)->Arg(1500)->Arg(65535);

}  // namespace

BENCHMARK_MAIN();
