// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/report.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

// A receive buffer as a capture thread holds it: 65,536 bytes, zero at first.
struct HeldBuffer {
  std::unique_ptr<ReceiveBuffer> held = std::make_unique<ReceiveBuffer>();
  ReceiveBuffer& bytes = *held;
  std::uint16_t Put(std::initializer_list<std::uint8_t> datagram) {
    std::copy(datagram.begin(), datagram.end(), bytes.begin());
    return static_cast<std::uint16_t>(datagram.size());
  }
};

std::string Crlf(const std::string& lines) {  // "\n" -> "\r\n"
  std::string text;
  for (char c : lines) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// The TCP datagram of 46 bytes: 192.0.2.10:49152 -> 198.51.100.7:80, "hello!".
const std::initializer_list<std::uint8_t> kTcpHello = {
    0x45, 0x00, 0x00, 0x2E, 0x4A, 0x3C, 0x00, 0x00, 0x80, 0x06, 0x04, 0x49, 0xC0, 0x00, 0x02, 0x0A,
    0xC6, 0x33, 0x64, 0x07, 0xC0, 0x00, 0x00, 0x50, 0x12, 0x34, 0x56, 0x78, 0xB2, 0xD0, 0x5E, 0x00,
    0x50, 0x18, 0xFA, 0xF0, 0x4A, 0xCF, 0x00, 0x00, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x21};

// A bare acknowledgement of 40 bytes: 198.51.100.7:80 -> 192.0.2.10:49152.
const std::initializer_list<std::uint8_t> kTcpAck = {
    0x45, 0x00, 0x00, 0x28, 0x5D, 0x2F, 0x00, 0x00, 0x39, 0x06, 0x38, 0x5C, 0xC6, 0x33,
    0x64, 0x07, 0xC0, 0x00, 0x02, 0x0A, 0x00, 0x50, 0xC0, 0x00, 0xB2, 0xD0, 0x5E, 0x00,
    0x12, 0x34, 0x56, 0x7E, 0x50, 0x10, 0xFF, 0xFF, 0x89, 0xBB, 0x00, 0x00};

TEST(BuildReport, TcpWorkedExampleGivesAllFiveTexts) {
  HeldBuffer buffer;
  ReportTexts texts;
  BuildReport(buffer.bytes, buffer.Put(kTcpHello), 7, texts);
  EXPECT_EQ(texts.FPacketText,
            Crlf("==============================================================================\n"
                 "Packet ID: 7     TTL: 128\n"
                 "Packet size: 46    bytes type: TCP\n"
                 "Source IP      :      192.0.2.10: 49152\n"
                 "Destination IP :    198.51.100.7: 80\n"
                 "------------------------------ Packet dump -----------------------------------\n"
                 "000000 45 00 00 2E 4A 3C 00 00 | 80 06 04 49 C0 00 02 0A     E...J<.....I....\n"
                 "000010 C6 33 64 07 C0 00 00 50 | 12 34 56 78 B2 D0 5E 00     .3d....P.4Vx..^.\n"
                 "000020 50 18 FA F0 4A CF 00 00 | 68 65 6C 6C 6F 21           P...J...hello!\n"
                 "\n"));
  EXPECT_EQ(texts.FIPHeaderText, Crlf("iph_verlen  : 69\n"
                                      "iph_tos     : 0\n"
                                      "iph_length  : 46\n"
                                      "iph_id      : 19004\n"
                                      "iph_offset  : 0\n"
                                      "iph_ttl     : 128\n"
                                      "iph_protocol: 6\n"
                                      "iph_xsum    : 1097\n"
                                      "iph_src     : -1073741302\n"
                                      "iph_dest    : -969710585\n"));
  EXPECT_EQ(texts.FTCPHeaderText, Crlf("sourcePort         : 49152\n"
                                       "destinationPort    : 80\n"
                                       "sequenceNumber     : 305419896\n"
                                       "acknowledgeNumber  : -1294967296\n"
                                       "dataoffset         : 80\n"
                                       "flags              : 24\n"
                                       "windows            : 64240\n"
                                       "checksum           : 19151\n"
                                       "urgentPointer      : 0\n"));
  EXPECT_EQ(texts.FSourceIP, "     192.0.2.10");
  EXPECT_EQ(texts.FDestIP, "   198.51.100.7");
}

TEST(BuildReport, AckWorkedExampleEndsWithEightByteLine) {
  HeldBuffer buffer;
  ReportTexts texts;
  BuildReport(buffer.bytes, buffer.Put(kTcpAck), 1, texts);
  const std::string dump = Crlf(
      "------------------------------ Packet dump -----------------------------------\n"
      "000000 45 00 00 28 5D 2F 00 00 | 39 06 38 5C C6 33 64 07     E..(]/..9.8\\.3d.\n"
      "000010 C0 00 02 0A 00 50 C0 00 | B2 D0 5E 00 12 34 56 7E     .....P....^..4V~\n"
      "000020 50 10 FF FF 89 BB 00 00                               P.......\n"
      "\n");
  ASSERT_GE(texts.FPacketText.size(), dump.size());
  EXPECT_EQ(texts.FPacketText.substr(texts.FPacketText.size() - dump.size()), dump);
}

TEST(BuildReport, IcmpEchoWorkedExampleHasTheIcmpLineAndNoTcpText) {
  HeldBuffer buffer;
  ReportTexts texts;
  BuildReport(buffer.bytes, buffer.Put(kTcpHello), 7, texts);  // a TCP text to clear
  std::vector<std::uint8_t> echo(60, 0x61);
  const std::uint8_t header[] = {0x45, 0x00, 0x00, 0x3C, 0x4A, 0x3D, 0x00, 0x00, 0x80, 0x01,
                                 0x00, 0x00, 0xC0, 0x00, 0x02, 0x0A, 0xC6, 0x33, 0x64, 0x07,
                                 0x08, 0x00, 0x4D, 0x5A, 0x00, 0x01, 0x00, 0x01};
  std::copy(std::begin(header), std::end(header), echo.begin());
  std::copy(echo.begin(), echo.end(), buffer.bytes.begin());
  BuildReport(buffer.bytes, 60, 8, texts);
  const std::string head = Crlf(
      "==============================================================================\n"
      "Packet ID: 8     TTL: 128\n"
      "Packet size: 60    bytes type: ICMP\n"
      "ICMP Type: Echo\n"
      "Source IP      :      192.0.2.10: 0\n"
      "Destination IP :    198.51.100.7: 0\n"
      "------------------------------ Packet dump -----------------------------------\n");
  EXPECT_EQ(texts.FPacketText.substr(0, head.size()), head);
  EXPECT_EQ(texts.FTCPHeaderText, "");
}

// The lines of a report before its dump heading.
std::string Head(const std::string& report) {
  return report.substr(0, report.find("------------------------------ Packet dump"));
}

std::string HeadFor(int protocol, std::uint8_t icmpType, std::int32_t packet = 8) {
  HeldBuffer buffer;
  std::uint16_t length = buffer.Put(kTcpHello);
  buffer.bytes[9] = static_cast<std::uint8_t>(protocol);
  buffer.bytes[20] = icmpType;
  ReportTexts texts;
  BuildReport(buffer.bytes, length, packet, texts);
  return Head(texts.FPacketText);
}

TEST(BuildReport, ProtocolDecidesNamePortsAndIcmpLine) {
  struct Case {
    int protocol;
    std::uint8_t icmpType;
    const char* lines;  // Packet size to Destination IP
  } cases[] = {
      {1, 8,
       "Packet size: 46    bytes type: ICMP\nICMP Type: Echo\n"
       "Source IP      :      192.0.2.10: 0\nDestination IP :    198.51.100.7: 0\n"},
      {1, 0,
       "Packet size: 46    bytes type: ICMP\nICMP Type: Echo reply\n"
       "Source IP      :      192.0.2.10: 0\nDestination IP :    198.51.100.7: 0\n"},
      {1, 3,
       "Packet size: 46    bytes type: ICMP\nICMP Type: Unknown\n"
       "Source IP      :      192.0.2.10: 0\nDestination IP :    198.51.100.7: 0\n"},
      {17, 0xC0,
       "Packet size: 46    bytes type: UDP\n"
       "Source IP      :      192.0.2.10: 49152\nDestination IP :    198.51.100.7: 80\n"},
      {2, 0,
       "Packet size: 46    bytes type: Unsupported (0x02)\n"
       "Source IP      :      192.0.2.10: 0\nDestination IP :    198.51.100.7: 0\n"},
      {132, 0,
       "Packet size: 46    bytes type: Unsupported (0x84)\n"
       "Source IP      :      192.0.2.10: 0\nDestination IP :    198.51.100.7: 0\n"},
      {255, 0,
       "Packet size: 46    bytes type: Unsupported (0xFF)\n"
       "Source IP      :      192.0.2.10: 0\nDestination IP :    198.51.100.7: 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    const std::string head = HeadFor(c.protocol, c.icmpType);
    const std::string ttlLine = "Packet ID: 8     TTL: 128\r\n";
    ASSERT_NE(head.find(ttlLine), std::string::npos);
    EXPECT_EQ(head.substr(head.find(ttlLine) + ttlLine.size()), Crlf(c.lines));
  }
}

TEST(BuildReport, TcpHeaderTextIsEmptiedByTheNextOtherDatagram) {
  HeldBuffer buffer;
  ReportTexts texts;
  BuildReport(buffer.bytes, buffer.Put(kTcpHello), 1, texts);
  ASSERT_FALSE(texts.FTCPHeaderText.empty());
  buffer.bytes[9] = 17;
  BuildReport(buffer.bytes, 46, 2, texts);
  EXPECT_EQ(texts.FTCPHeaderText, "");
  EXPECT_EQ(texts.FIPHeaderText.find("iph_protocol: 17\r\n") != std::string::npos, true);
}

TEST(BuildReport, PacketNumberAndSizeFieldsAreLeastWidths) {
  struct Case {
    std::int32_t packet;
    const char* line;
  } cases[] = {
      {1, "Packet ID: 1     TTL: 128\r\n"},
      {99999, "Packet ID: 99999 TTL: 128\r\n"},
      {123456, "Packet ID: 123456 TTL: 128\r\n"},
      {2147483647, "Packet ID: 2147483647 TTL: 128\r\n"},
      {-2147483647 - 1, "Packet ID: -2147483648 TTL: 128\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(HeadFor(6, 0, c.packet).find(c.line), std::string::npos) << c.packet;
  }
}

TEST(BuildReport, PacketSizeIsTheReceivedLengthNotTheTotalLengthField) {
  HeldBuffer buffer;
  buffer.Put(kTcpHello);  // total length field says 46
  ReportTexts texts;
  BuildReport(buffer.bytes, 21, 1, texts);
  EXPECT_NE(texts.FPacketText.find("Packet size: 21    bytes type: TCP\r\n"), std::string::npos);
  EXPECT_NE(texts.FIPHeaderText.find("iph_length  : 46\r\n"), std::string::npos);
}

TEST(BuildReport, TransportHeaderIsAlwaysReadAtOffsetTwenty) {
  // Header length 6: the four option bytes at offset 20 are taken as the ports.
  HeldBuffer buffer;
  const std::uint16_t length = buffer.Put({0x46, 0x00, 0x00, 0x20, 0, 0, 0,  0, 64, 17,
                                           0,    0,    10,   0,    0, 1, 10, 0, 0,  2,  // addresses
                                           0x94, 0x04, 0x00, 0x00,                 // router alert
                                           0x00, 0x35, 0x00, 0x44, 0, 8, 0,  0});  // UDP
  ReportTexts texts;
  BuildReport(buffer.bytes, length, 1, texts);
  EXPECT_NE(texts.FPacketText.find("Source IP      :        10.0.0.1: 37892\r\n"),
            std::string::npos);
  EXPECT_NE(texts.FPacketText.find("Destination IP :        10.0.0.2: 0\r\n"), std::string::npos);
  EXPECT_NE(texts.FIPHeaderText.find("iph_verlen  : 70\r\n"), std::string::npos);
}

TEST(BuildReport, ShortTcpReadsWhatEarlierDatagramsLeftInTheBuffer) {
  HeldBuffer buffer;
  ReportTexts texts;
  const std::vector<std::uint8_t> hello(kTcpHello);
  // Before any datagram the buffer is zero: a 21-byte TCP datagram has zero fields.
  std::copy(hello.begin(), hello.begin() + 21, buffer.bytes.begin());
  BuildReport(buffer.bytes, 21, 1, texts);
  EXPECT_NE(texts.FTCPHeaderText.find("sourcePort         : 49152\r\n"), std::string::npos)
      << "byte 20 (0xC0) is in the datagram, byte 21 is not";
  EXPECT_NE(texts.FTCPHeaderText.find("windows            : 0\r\n"), std::string::npos);

  // After a whole datagram, a shorter one sees the earlier bytes past its end.
  BuildReport(buffer.bytes, buffer.Put(kTcpHello), 2, texts);
  std::vector<std::uint8_t> shorter(hello.begin(), hello.begin() + 30);
  shorter[3] = 30;
  std::copy(shorter.begin(), shorter.end(), buffer.bytes.begin());
  BuildReport(buffer.bytes, 30, 3, texts);
  EXPECT_NE(texts.FTCPHeaderText.find("windows            : 64240\r\n"), std::string::npos);
  EXPECT_NE(texts.FPacketText.find("Packet size: 30    bytes"), std::string::npos);
  // The dump shows only the received bytes.
  EXPECT_EQ(texts.FPacketText.find("FA F0"), std::string::npos);
}

TEST(BuildReport, AddressesFillFifteenCharacters) {
  HeldBuffer buffer;
  const std::uint16_t length =
      buffer.Put({0x45, 0, 0, 21, 0, 0, 0, 0, 1, 17, 0, 0, 255, 255, 255, 255, 1, 2, 3, 4, 0});
  ReportTexts texts;
  BuildReport(buffer.bytes, length, 1, texts);
  EXPECT_EQ(texts.FSourceIP, "255.255.255.255");
  EXPECT_EQ(texts.FDestIP, "        1.2.3.4");
  EXPECT_NE(texts.FPacketText.find("Source IP      : 255.255.255.255: "), std::string::npos);
  EXPECT_NE(texts.FIPHeaderText.find("iph_src     : -1\r\n"), std::string::npos);
  EXPECT_NE(texts.FIPHeaderText.find("iph_dest    : 16909060\r\n"), std::string::npos);
}

TEST(BuildReport, TextsKeepTheirCapacity) {
  HeldBuffer buffer;
  ReportTexts texts;
  BuildReport(buffer.bytes, 65535, 1, texts);
  const char* data = texts.FPacketText.data();
  buffer.Put(kTcpHello);
  BuildReport(buffer.bytes, 46, 2, texts);
  BuildReport(buffer.bytes, 65535, 3, texts);
  EXPECT_EQ(texts.FPacketText.data(), data);
}

// ---------------------------------------------------------------- the dump

std::string Dump(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  AppendDump(bytes.data(), bytes.size(), out);
  return out;
}

std::vector<std::uint8_t> Counting(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i % 26);
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
  return lines;
}

// The program of a datagram stands after the destination line, in the
// report's plain ASCII; an error report has no such line.
TEST(AddProcessLine, AfterTheDestinationLinePlainAscii) {
  HeldBuffer buffer;
  ReportTexts texts;
  BuildReport(buffer.bytes, buffer.Put(kTcpHello), 7, texts);
  struct Case {
    std::string process;
    std::string line;
  } cases[] = {
      {"firefox-esr (4242)", "Process        : firefox-esr (4242)\r\n"},
      {"uid 1001", "Process        : uid 1001\r\n"},
      {"?", "Process        : ?\r\n"},
      {"a\x1b[2J\\b\xd0\x96\n (1)", "Process        : a\\x1B[2J\\x5Cb\\xD0\\x96\\x0A (1)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.process);
    std::string text = texts.FPacketText;
    AddProcessLine(text, c.process);
    const std::string destination = "Destination IP :    198.51.100.7: 80\r\n";
    const std::size_t after = texts.FPacketText.find(destination) + destination.size();
    EXPECT_EQ(text, texts.FPacketText.substr(0, after) + c.line + texts.FPacketText.substr(after));
  }
  std::string error = ErrorReport("Отказано в доступе");
  const std::string before = error;
  AddProcessLine(error, "x (1)");
  EXPECT_EQ(error, before);
}

TEST(AppendDump, LastLineFillerAndSeparator) {
  struct Case {
    std::size_t length;
    std::size_t lines;      // without the final empty line
    std::size_t lastBytes;  // n
    std::size_t filler;     // blanks between the last hex byte and the column
    bool separator;         // whether the last line carries "| "
    const char* lastLabel;
  } cases[] = {
      {1, 1, 1, 51, false, "000000"},       {8, 1, 8, 30, false, "000000"},
      {9, 1, 9, 25, true, "000000"},        {16, 1, 16, 4, true, "000000"},
      {21, 2, 5, 39, false, "000010"},      {24, 2, 8, 30, false, "000010"},
      {25, 2, 9, 25, true, "000010"},       {46, 3, 14, 10, true, "000020"},
      {48, 3, 16, 4, true, "000020"},       {49, 4, 1, 51, false, "000030"},
      {1600, 100, 16, 4, true, "000990"},   {1601, 101, 1, 51, false, "001000"},
      {65535, 4096, 15, 7, true, "040950"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::vector<std::uint8_t> bytes = Counting(c.length);
    const std::vector<std::string> lines = Lines(Dump(bytes));
    ASSERT_EQ(lines.size(), c.lines + 1);
    EXPECT_EQ(lines.back(), "") << "the dump ends with an empty line";
    const std::string& last = lines[c.lines - 1];
    EXPECT_EQ(last.substr(0, 7), std::string(c.lastLabel) + " ");
    EXPECT_EQ(last.size(), 61 + c.lastBytes);
    EXPECT_EQ(last.find("| ") != std::string::npos, c.separator);
    const std::size_t hexEnd = 7 + 3 * c.lastBytes + (c.separator ? 2 : 0);
    EXPECT_EQ(last.substr(hexEnd, c.filler), std::string(c.filler, ' '));
    EXPECT_NE(last[hexEnd + c.filler], ' ');
    for (std::size_t i = 0; i + 1 < c.lines; ++i) EXPECT_EQ(lines[i].size(), 77u) << i;
  }
}

TEST(AppendDump, LabelsGrowByTenInDecimal) {
  const std::vector<std::string> lines = Lines(Dump(Counting(16 * 12)));
  const char* labels[] = {"000000", "000010", "000020", "000030", "000040", "000050",
                          "000060", "000070", "000080", "000090", "000100", "000110"};
  ASSERT_EQ(lines.size(), 13u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(lines[i].substr(0, 6), labels[i]);
}

TEST(AppendDump, CharacterColumnShowsBytes25To127) {
  std::vector<std::uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::string> lines = Lines(Dump(bytes));
  ASSERT_EQ(lines.size(), 17u);
  for (int i = 0; i < 256; ++i) {
    const char shown = lines[i / 16][61 + i % 16];
    const char expected = (i >= 25 && i <= 127) ? static_cast<char>(i) : '.';
    EXPECT_EQ(shown, expected) << "byte " << i;
    const char hex[] = "0123456789ABCDEF";
    const std::size_t at = 7 + 3 * (i % 16) + (i % 16 >= 8 ? 2 : 0);
    const std::string expectedHex{hex[i >> 4], hex[i & 15], ' '};
    EXPECT_EQ(lines[i / 16].substr(at, 3), expectedHex);
  }
}

TEST(AppendDump, AppendsToWhatTheTextHolds) {
  std::string out = "head\r\n";
  AppendDump(reinterpret_cast<const std::uint8_t*>("hi"), 2, out);
  EXPECT_EQ(out, "head\r\n000000 68 69 " + std::string(48, ' ') + "hi\r\n\r\n");
}

// The window's dump keeps bytes 25 to 127; the terminal's shows 25 to 31
// and 127 as '.' in the character column alone, with either line end.
TEST(HideDumpControls, ChangesTheCharacterColumnOnly) {
  std::vector<std::uint8_t> bytes(256);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  bytes.resize(250);  // a last line of 10 bytes
  std::string window =
      "------------------------------ Packet dump -----------------------------------\r\n";
  AppendDump(bytes.data(), bytes.size(), window);
  ASSERT_EQ(DumpStart(window), 80u);
  EXPECT_NE(window.find("\x19\x1A\x1B\x1C\x1D\x1E\x1F\r\n"), std::string::npos);
  EXPECT_NE(window.find("~\x7F"), std::string::npos);
  for (const bool crlf : {true, false}) {
    std::string text = window;
    if (!crlf) {
      std::string lf;
      for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\r') lf += text[at];
      }
      text = lf;
    }
    std::string expected = text;
    for (char& c : expected) {
      const auto u = static_cast<unsigned char>(c);
      if ((u >= 25 && u <= 31) || u == 127) c = '.';
    }
    const std::size_t at = DumpStart(window);
    HideDumpControls(text.data() + (crlf ? at : at - 1), text.size() - (crlf ? at : at - 1));
    EXPECT_EQ(text, expected);
  }
  EXPECT_EQ(DumpStart("Ошибка: no dump"), std::string::npos);
}

}  // namespace
}  // namespace tarvelin
