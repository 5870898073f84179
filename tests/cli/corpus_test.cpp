// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-cli -r over every capture of the corpus, checked against tshark:
// every decoded field, and every dump against the datagram's bytes.
#include "support/corpus.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include <gtest/gtest.h>

#include "support/cli_run.h"

namespace tarvelin {
namespace {

using test::CorpusFiles;
using test::Quoted;
using test::RunCommand;

bool HaveTshark() { return std::system("command -v tshark >/dev/null 2>&1") == 0; }

// tshark settings: outer headers only, no reassembly, raw sequence numbers.
const std::string kTsharkOptions =
    " -Y ip -o ip.defragment:FALSE -o tcp.desegment_tcp_streams:FALSE"
    " -o tcp.analyze_sequence_numbers:FALSE -o tcp.relative_sequence_numbers:FALSE"
    " -o ip.check_checksum:FALSE -o udp.check_checksum:FALSE -o tcp.check_checksum:FALSE";

const char* const kFields[] = {"ip.version",
                               "ip.hdr_len",
                               "ip.dsfield",
                               "ip.len",
                               "ip.id",
                               "ip.flags",
                               "ip.frag_offset",
                               "ip.ttl",
                               "ip.proto",
                               "ip.checksum",
                               "ip.src",
                               "ip.dst",
                               "tcp.srcport",
                               "tcp.dstport",
                               "tcp.seq_raw",
                               "tcp.ack_raw",
                               "tcp.hdr_len",
                               "tcp.flags",
                               "tcp.window_size_value",
                               "tcp.checksum",
                               "tcp.urgent_pointer",
                               "udp.srcport",
                               "udp.dstport",
                               "icmp.type"};

using Fields = std::map<std::string, std::string>;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

std::vector<Fields> TsharkFields(const std::string& path) {
  std::string command =
      "tshark -r " + Quoted(path) + kTsharkOptions + " -T fields -E occurrence=f -E separator='|'";
  for (const char* field : kFields) command += std::string(" -e ") + field;
  const test::Run run = RunCommand(command + " 2>/dev/null");
  EXPECT_EQ(run.status, 0) << command;
  std::vector<Fields> frames;
  for (const std::string& line : Split(run.output, '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string> values = Split(line, '|');
    EXPECT_EQ(values.size(), std::size(kFields)) << line;
    Fields fields;
    for (std::size_t i = 0; i < values.size() && i < std::size(kFields); ++i) {
      fields[kFields[i]] = values[i];
    }
    frames.push_back(fields);
  }
  return frames;
}

// The frame's bytes and where its (outer) IPv4 header starts, from tshark's JSON.
struct RawFrame {
  std::vector<std::uint8_t> bytes;
  std::size_t ipOffset = 0;
};

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<RawFrame> TsharkRawFrames(const std::string& path) {
  const std::string command =
      "tshark -r " + Quoted(path) + kTsharkOptions + " -T json -x -j 'frame ip' 2>/dev/null";
  const test::Run run = RunCommand(command);
  EXPECT_EQ(run.status, 0) << command;
  const std::string& json = run.output;
  std::vector<RawFrame> frames;
  // Each packet opens with "_index"; its first "frame_raw" and "ip_raw" are the ones wanted.
  for (std::size_t at = json.find("\"_index\""); at != std::string::npos;) {
    const std::size_t next = json.find("\"_index\"", at + 1);
    const std::string packet =
        json.substr(at, next == std::string::npos ? std::string::npos : next - at);
    auto rawValue = [&packet](const std::string& key, std::size_t* offset) {
      std::size_t p = packet.find("\"" + key + "\": [");
      if (p == std::string::npos) return std::string();
      p = packet.find('"', packet.find('[', p)) + 1;
      const std::size_t end = packet.find('"', p);
      if (offset) *offset = std::stoul(packet.substr(packet.find(',', end) + 1));
      return packet.substr(p, end - p);
    };
    RawFrame frame;
    frame.bytes = FromHex(rawValue("frame_raw", nullptr));
    rawValue("ip_raw", &frame.ipOffset);
    frames.push_back(std::move(frame));
    at = next;
  }
  return frames;
}

// One datagram's printed texts, split into lines (LF removed).
struct Printed {
  std::map<std::string, std::string> header;  // "iph_id" -> "19004", "sourcePort" -> "80", ...
  std::vector<std::string> report;            // the lines of the packet report
};

std::vector<Printed> ParseOutput(const std::string& output) {
  std::vector<Printed> records;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  EXPECT_EQ(start, output.size()) << "output does not end with LF";
  EXPECT_EQ(output.find('\r'), std::string::npos) << "a line ends with CR LF";
  bool inReport = false;
  for (const std::string& line : lines) {
    if (line.starts_with("iph_verlen")) {
      records.emplace_back();
      inReport = false;
    }
    if (records.empty()) {
      ADD_FAILURE() << "output does not start with the IP header text: " << line;
      return records;
    }
    if (line.starts_with("====")) inReport = true;
    if (inReport) {
      records.back().report.push_back(line);
    } else {
      const std::size_t colon = line.find(':');
      std::string key = line.substr(0, colon);
      key.erase(key.find_last_not_of(' ') + 1);
      records.back().header[key] = line.substr(colon + 2);
    }
  }
  return records;
}

std::int64_t Number(const std::string& text) {
  return text.empty() ? -1 : std::strtoll(text.c_str(), nullptr, 0);
}

std::string Signed32(std::uint32_t value) {
  return std::to_string(static_cast<std::int32_t>(value));
}

std::uint32_t AddressNumber(const std::string& dotted) {
  std::uint32_t value = 0;
  for (const std::string& part : Split(dotted, '.')) value = value << 8 | std::stoul(part);
  return value;
}

std::string Right15(const std::string& text) {
  return std::string(text.size() < 15 ? 15 - text.size() : 0, ' ') + text;
}

std::uint32_t Be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 8 | b[at + 1];
}
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Be16(b, at) << 16 | Be16(b, at + 2);
}

// The hexadecimal bytes and the labels of the dump lines of `report`.
std::vector<std::uint8_t> DumpBytes(const std::vector<std::string>& report) {
  std::vector<std::uint8_t> bytes;
  std::size_t line = 0;
  auto heading = std::find_if(report.begin(), report.end(),
                              [](const std::string& l) { return l.starts_with("------"); });
  for (auto it = heading == report.end() ? heading : heading + 1; it != report.end();
       ++it, ++line) {
    if (it->empty()) break;
    char label[8];
    std::snprintf(label, sizeof label, "%.6zu ", line * 10);
    EXPECT_TRUE(it->starts_with(label)) << *it;
    const std::string hex = it->substr(7, 54);
    for (std::size_t i = 0; i + 2 <= hex.size(); i += 3) {
      if (hex[i] == '|')
        i -= 1;
      else if (hex[i] != ' ')
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
  }
  return bytes;
}

class Corpus : public testing::TestWithParam<std::string> {};

TEST_P(Corpus, ReportsAgreeWithTshark) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed; the corpus is not checked";
  const std::string path = std::string(TARVELIN_CORPUS_DIR) + "/" + GetParam();
  const test::Run cli = RunCommand(std::string(TARVELIN_CLI_PATH) +
                                   " -4 --ip-header --tcp-header -r " + Quoted(path));
  ASSERT_EQ(cli.status, 0);
  const std::vector<Printed> printed = ParseOutput(cli.output);
  const std::vector<Fields> fields = TsharkFields(path);
  const std::vector<RawFrame> raw = TsharkRawFrames(path);
  ASSERT_EQ(fields.size(), raw.size());

  std::vector<std::uint8_t> receiveBuffer(65536, 0);
  std::size_t record = 0;
  for (std::size_t frame = 0; frame < fields.size(); ++frame) {
    const Fields& f = fields[frame];
    // The datagram: from the IPv4 header to the end of the frame, less the padding.
    const RawFrame& r = raw[frame];
    std::vector<std::uint8_t> datagram(r.bytes.begin() + static_cast<long>(r.ipOffset),
                                       r.bytes.end());
    const std::size_t totalLength = Number(f.at("ip.len"));
    if (totalLength >= 20 && totalLength < datagram.size()) datagram.resize(totalLength);
    if (datagram.size() <= 20) continue;
    std::copy(datagram.begin(), datagram.end(), receiveBuffer.begin());

    SCOPED_TRACE("packet " + std::to_string(record + 1));
    ASSERT_LT(record, printed.size()) << "fewer reports than IPv4 datagrams";
    const Printed& p = printed[record++];
    const auto& h = p.header;
    const std::int64_t protocol = Number(f.at("ip.proto"));

    EXPECT_EQ(h.at("iph_verlen"),
              std::to_string(Number(f.at("ip.version")) << 4 | Number(f.at("ip.hdr_len")) / 4));
    EXPECT_EQ(h.at("iph_tos"), std::to_string(Number(f.at("ip.dsfield"))));
    EXPECT_EQ(h.at("iph_length"), std::to_string(totalLength));
    EXPECT_EQ(h.at("iph_id"), std::to_string(Number(f.at("ip.id"))));
    EXPECT_EQ(h.at("iph_offset"),
              std::to_string(Number(f.at("ip.flags")) << 13 | Number(f.at("ip.frag_offset"))));
    EXPECT_EQ(h.at("iph_ttl"), f.at("ip.ttl"));
    EXPECT_EQ(h.at("iph_protocol"), std::to_string(protocol));
    EXPECT_EQ(h.at("iph_xsum"), std::to_string(Number(f.at("ip.checksum"))));
    EXPECT_EQ(h.at("iph_src"), Signed32(AddressNumber(f.at("ip.src"))));
    EXPECT_EQ(h.at("iph_dest"), Signed32(AddressNumber(f.at("ip.dst"))));

    // The transport header is read at offset 20 of the receive buffer; where
    // tshark decodes it (no IP options, first fragment) the two must agree.
    const bool plainHeader = Number(f.at("ip.hdr_len")) == 20;
    std::uint32_t sourcePort = 0, destPort = 0;
    std::string name;
    const std::vector<std::uint8_t>& b = receiveBuffer;
    if (protocol == 6) {
      name = "TCP";
      sourcePort = Be16(b, 20);
      destPort = Be16(b, 22);
      std::vector<std::pair<std::string, std::string>> expected = {
          {"sourcePort", std::to_string(sourcePort)},
          {"destinationPort", std::to_string(destPort)},
          {"sequenceNumber", Signed32(Be32(b, 24))},
          {"acknowledgeNumber", Signed32(Be32(b, 28))},
          {"dataoffset", std::to_string(b[32])},
          {"flags", std::to_string(b[33])},
          {"windows", std::to_string(Be16(b, 34))},
          {"checksum", std::to_string(Be16(b, 36))},
          {"urgentPointer", std::to_string(Be16(b, 38))}};
      if (plainHeader && !f.at("tcp.srcport").empty() && datagram.size() >= 40) {
        const std::int64_t tcpFlags = Number(f.at("tcp.flags"));
        expected = {
            {"sourcePort", f.at("tcp.srcport")},
            {"destinationPort", f.at("tcp.dstport")},
            {"sequenceNumber", Signed32(static_cast<std::uint32_t>(Number(f.at("tcp.seq_raw"))))},
            {"acknowledgeNumber",
             Signed32(static_cast<std::uint32_t>(Number(f.at("tcp.ack_raw"))))},
            {"dataoffset", std::to_string(Number(f.at("tcp.hdr_len")) / 4 << 4 | tcpFlags >> 8)},
            {"flags", std::to_string(tcpFlags & 0xFF)},
            {"windows", f.at("tcp.window_size_value")},
            {"checksum", std::to_string(Number(f.at("tcp.checksum")))},
            {"urgentPointer", f.at("tcp.urgent_pointer")}};
      }
      for (const auto& [key, value] : expected) {
        ASSERT_TRUE(h.contains(key)) << key;
        EXPECT_EQ(h.at(key), value) << key;
      }
    } else {
      EXPECT_FALSE(h.contains("sourcePort")) << "TCP header text for a datagram that is not TCP";
    }
    if (protocol == 17) {
      name = "UDP";
      sourcePort = Be16(b, 20);
      destPort = Be16(b, 22);
      if (plainHeader && !f.at("udp.srcport").empty()) {
        EXPECT_EQ(std::to_string(sourcePort), f.at("udp.srcport"));
        EXPECT_EQ(std::to_string(destPort), f.at("udp.dstport"));
      }
    }
    std::string icmpLine;
    if (protocol == 1) {
      name = "ICMP";
      std::int64_t type = b[20];
      if (plainHeader && !f.at("icmp.type").empty()) {
        EXPECT_EQ(type, Number(f.at("icmp.type")));
        type = Number(f.at("icmp.type"));
      }
      icmpLine = std::string("ICMP Type: ") + (type == 0   ? "Echo reply"
                                               : type == 8 ? "Echo"
                                                           : "Unknown");
    }
    if (name.empty()) {
      char text[32];
      std::snprintf(text, sizeof text, "Unsupported (0x%02X)", static_cast<unsigned>(protocol));
      name = text;
    }

    char line[128];
    std::vector<std::string> head;
    head.push_back(std::string(78, '='));
    std::snprintf(line, sizeof line, "Packet ID: %-5zu TTL: %s", record, f.at("ip.ttl").c_str());
    head.push_back(line);
    std::snprintf(line, sizeof line, "Packet size: %-5zu bytes type: %s", datagram.size(),
                  name.c_str());
    head.push_back(line);
    if (!icmpLine.empty()) head.push_back(icmpLine);
    head.push_back("Source IP      : " + Right15(f.at("ip.src")) + ": " +
                   std::to_string(sourcePort));
    head.push_back("Destination IP : " + Right15(f.at("ip.dst")) + ": " + std::to_string(destPort));
    head.push_back(
        "------------------------------ Packet dump -----------------------------------");
    ASSERT_GE(p.report.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(p.report.begin(),
                                       p.report.begin() + static_cast<long>(head.size())),
              head);
    EXPECT_EQ(DumpBytes(p.report), datagram);
    EXPECT_EQ(p.report.size(), head.size() + (datagram.size() + 15) / 16 + 1);
    EXPECT_EQ(p.report.back(), "");
  }
  EXPECT_EQ(record, printed.size()) << "more reports than IPv4 datagrams";
}

// Every capture of the corpus read with both IP versions: one report for each
// frame whose outermost IP layer is IPv4 or IPv6, in file order, numbered from
// 1; each with the hop limit (TTL) and addresses tshark reads, IPv6 addresses
// in their short form; and the IPv4 reports those of -4, renumbered.
TEST_P(Corpus, BothVersionsAgreeWithTshark) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed; the corpus is not checked";
  const std::string path = std::string(TARVELIN_CORPUS_DIR) + "/" + GetParam();
  const test::Run both = RunCommand(std::string(TARVELIN_CLI_PATH) + " -r " + Quoted(path));
  const test::Run v4 = RunCommand(std::string(TARVELIN_CLI_PATH) + " -4 -r " + Quoted(path));
  ASSERT_EQ(both.status, 0);
  ASSERT_EQ(v4.status, 0);

  const test::Run tshark =
      RunCommand("tshark -r " + Quoted(path) +
                 " -Y 'ip or ipv6' -T fields -E occurrence=f -E separator='|' -e frame.protocols"
                 " -e ip.ttl -e ip.src -e ip.dst -e ipv6.hlim -e ipv6.src -e ipv6.dst 2>/dev/null");
  ASSERT_EQ(tshark.status, 0);
  // What each report should say: "TTL: n", and the two addresses.
  struct Expect {
    bool ipv6;
    std::string ttl, source, dest;
  };
  std::vector<Expect> expected;
  for (const std::string& line : Split(tshark.output, '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string> v = Split(line, '|');
    ASSERT_EQ(v.size(), 7u) << line;
    const std::string protocols = ":" + v[0] + ":";
    const std::size_t at4 = protocols.find(":ip:");
    const std::size_t at6 = protocols.find(":ipv6:");
    const bool ipv6 = at6 < at4;
    expected.push_back(ipv6 ? Expect{true, v[4], v[5], v[6]} : Expect{false, v[1], v[2], v[3]});
  }

  // The reports: "Packet ID: n     TTL: t", then the address lines.
  struct Seen {
    std::string ttl, source, dest;
  };
  auto reports = [](const std::string& output) {
    std::vector<Seen> seen;
    for (const std::string& line : Split(output, '\n')) {
      auto field = [&line](std::size_t from) {
        const std::string rest = line.substr(from);
        const std::size_t begin = rest.find_first_not_of(' ');
        const std::size_t end = rest.rfind(": ");
        return rest.substr(begin, end - begin);
      };
      if (line.starts_with("Packet ID: ")) {
        seen.push_back({line.substr(line.find("TTL: ") + 5), "", ""});
      } else if (line.starts_with("Source IP      : ") && !seen.empty()) {
        seen.back().source = field(17);
      } else if (line.starts_with("Destination IP : ") && !seen.empty()) {
        seen.back().dest = field(17);
      }
    }
    return seen;
  };
  const std::vector<Seen> seen = reports(both.output);
  ASSERT_EQ(seen.size(), expected.size());
  std::size_t ipv4Reports = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("report " + std::to_string(i + 1));
    EXPECT_EQ(seen[i].ttl, expected[i].ttl);
    EXPECT_EQ(seen[i].source, expected[i].source);
    EXPECT_EQ(seen[i].dest, expected[i].dest);
    if (!expected[i].ipv6) ++ipv4Reports;
  }
  EXPECT_EQ(reports(v4.output).size(), ipv4Reports);
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(CorpusFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

// Where the corpus is, the file tests above have captures to read: a folder
// that holds none would leave them all out without a word.
TEST(Corpus, IsPresent) {
  if (DIR* dir = opendir(TARVELIN_CORPUS_DIR)) {
    closedir(dir);
  } else {
    GTEST_SKIP() << "no capture corpus at " TARVELIN_CORPUS_DIR "; the file tests are skipped";
  }
  EXPECT_FALSE(CorpusFiles().empty()) << TARVELIN_CORPUS_DIR " holds no .pcap or .pcapng file";
}

}  // namespace
}  // namespace tarvelin
