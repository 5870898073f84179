// SPDX-License-Identifier: GPL-2.0-or-later
// Capture files read by a libpcap that words its failures otherwise, as
// another version of it may: every failure is told as ever, for what is told
// comes from the system and from the file's bytes, not from libpcap's words.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <stdlib.h>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include "capture/capture_file.h"
#include "platform/translation.h"
#include "support/datagram.h"
#include "support/pcap_writer.h"
#include "support/pcapng_writer.h"

namespace {

// Words no libpcap has used, for every failure alike.
constexpr char kOtherWords[] = "Lesefehler";

}  // namespace

// In this program libpcap's texts are replaced by kOtherWords: these two
// stand before libpcap's own and hand on to them.
extern "C" pcap_t* pcap_fopen_offline(FILE* file, char* errbuf) {
  using Open = pcap_t* (*)(FILE*, char*);
  static const auto open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "pcap_fopen_offline"));
  pcap_t* pcap = open(file, errbuf);
  if (!pcap) std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s", kOtherWords);
  return pcap;
}

extern "C" char* pcap_geterr(pcap_t*) {
  static char words[sizeof kOtherWords];
  std::snprintf(words, sizeof words, "%s", kOtherWords);
  return words;
}

namespace tarvelin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An IPv4 datagram of 100 bytes from 10.0.0.`source`.
Bytes Datagram(std::uint8_t source) {
  Bytes d(100, 0x5A);
  const std::uint8_t header[20] = {0x45, 0, 0,  100, 0, 1,      0x40, 0, 64, 17,
                                   0,    0, 10, 0,   0, source, 10,   0, 0,  99};
  std::copy(std::begin(header), std::end(header), d.begin());
  return d;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LibpcapInOtherWords, FailuresAreToldAsEver) {
  SetProgramLanguage(Language::kEnglish);
  char pattern[] = "/tmp/tarvelin-capture-words-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::vector<std::string> created;
  auto path = [&](const std::string& name) {
    created.push_back(dir + "/" + name);
    return created.back();
  };
  auto write = [&](const std::string& name, const std::string& bytes) {
    const std::string file = path(name);
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  };

  const std::string whole = path("whole.pcap");
  {
    test::PcapWriter pcap(whole, 101);
    for (std::uint8_t i = 1; i <= 3; ++i) pcap.Frame(Datagram(i));
  }
  const std::string bytes = ReadAll(whole);
  const std::string mixed = path("mixed.pcapng");
  {
    test::PcapngWriter pcapng(mixed);
    const int ethernet = pcapng.Interface(1);
    pcapng.Frame(ethernet, test::EthernetFrame(Datagram(1)));
    pcapng.Frame(pcapng.Interface(228), Datagram(2));
    pcapng.Frame(ethernet, test::EthernetFrame(Datagram(3)));
  }

  // The replacement is in force.
  {
    std::FILE* text = std::fopen(write("check.txt", "not packets\n").c_str(), "rb");
    ASSERT_NE(text, nullptr);
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    ASSERT_EQ(pcap_fopen_offline(text, errbuf), nullptr);
    std::fclose(text);
    ASSERT_STREQ(errbuf, kOtherWords);
  }

  const struct {
    const char* what;
    std::string path;
    int frames;        // read before the failure
    std::string told;  // after the path; empty: read to its end
  } cases[] = {
      {"text", write("notes.txt", "these are not packets\n"), 0,
       "not a pcap or pcapng capture file"},
      {"empty", write("empty.pcap", ""), 0, "the file is empty"},
      {"header cut short", write("short.pcap", bytes.substr(0, 10)), 0,
       "the file is cut short inside its capture file header"},
      {"archaic version", write("archaic.pcap", bytes.substr(0, 4) + '\x01' + bytes.substr(5)), 0,
       "the capture file's header is damaged or of a version not supported"},
      {"frame cut short", write("cut.pcap", bytes.substr(0, bytes.size() - 50)), 2,
       "the capture file is cut short inside frame 3"},
      {"frame garbled",
       write("garbled.pcap", bytes.substr(0, 24 + 16 + 100) + std::string(64, '\xEE')), 1,
       "the capture file is damaged at frame 2"},
      {"interfaces of two link types", mixed, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureFile file;
    std::string told;
    int frames = 0;
    if (const auto error = file.Open(c.path)) {
      told = error->description;
    } else {
      std::span<const std::uint8_t> frame;
      CaptureFile::Next next;
      while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) ++frames;
      if (next == CaptureFile::Next::kError) told = file.Error();
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(told, c.told.empty() ? "" : c.path + ": " + c.told);
  }
  for (const auto& file : created) unlink(file.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace tarvelin
