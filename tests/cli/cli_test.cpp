// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-cli -r: the output contract, the filters, -c, -w, and its errors.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <signal.h>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "capture/capture_file.h"
#include "core/pcapng_format.h"
#include "core/report.h"
#include "support/cli_run.h"
#include "support/datagram.h"
#include "support/occurrences.h"
#include "support/pcap_writer.h"
#include "support/pcapng_writer.h"
#include "support/traffic_fixture.h"

namespace tarvelin {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Result {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvelin-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf " + test::Quoted(dir_)).c_str()), 0); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs tarvelin-cli in English, or with the language variables `language`.
  Result Cli(const std::string& arguments, const std::string& language = "LANGUAGE=en") const {
    const std::string errFile = Path("stderr");
    const test::Run run =
        test::RunCommand("env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + language + " " +
                         TARVELIN_CLI_PATH + " " + arguments + " 2>" + test::Quoted(errFile));
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    return {run.status, run.output, err.str()};
  }

  std::string dir_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An IPv4 datagram of `size` bytes from `src` to `dst` (last octets of 10.0.0.x).
Bytes Datagram(std::uint8_t protocol, std::uint8_t src, std::uint8_t dst, std::size_t size,
               std::uint8_t fill = 0x61) {
  return test::BuildDatagram({.size = size,
                              .source = {10, 0, 0, src},
                              .dest = {10, 0, 0, dst},
                              .protocol = protocol,
                              .checksum = 0xABCD,
                              .transportHeader = false,
                              .payload = [fill](std::size_t) { return fill; }});
}

Bytes Ethernet(const Bytes& payload, std::uint16_t etherType = 0x0800) {
  return test::EthernetFrame(payload, etherType);
}

// What the output contract says for these datagrams, each taken into one
// receive buffer in turn and numbered from 1; `shown` lists the packet numbers
// that the filter lets through. Lines end with LF, or with CR LF as the
// window holds them; `times` (with -t) gives each datagram's capture time.
std::string Expected(const std::vector<Bytes>& datagrams, const std::vector<int>& shown,
                     bool ipHeader, bool tcpHeader, bool crlf = false,
                     const std::vector<std::string>& times = {}) {
  auto buffer = std::make_unique<ReceiveBuffer>();
  std::string out;
  ReportTexts texts;
  int number = 0;
  for (const Bytes& d : datagrams) {
    std::copy(d.begin(), d.end(), buffer->begin());
    BuildReport(*buffer, static_cast<std::uint16_t>(d.size()), ++number, texts);
    if (std::find(shown.begin(), shown.end(), number) == shown.end()) continue;
    if (!times.empty()) out += times[static_cast<std::size_t>(number - 1)] + "\r\n";
    if (ipHeader) out += texts.FIPHeaderText;
    if (tcpHeader) out += texts.FTCPHeaderText;
    // The cli's dump shows bytes 25 to 31 and 127 as '.' too.
    std::string packet = texts.FPacketText;
    const std::size_t dump = DumpStart(packet);
    if (dump != std::string::npos) HideDumpControls(packet.data() + dump, packet.size() - dump);
    out += packet;
  }
  if (crlf) return out;
  std::string lf;
  for (std::size_t at = 0; at < out.size(); ++at) {
    if (out[at] == '\r' && at + 1 < out.size() && out[at + 1] == '\n') continue;
    lf += out[at];
  }
  return lf;
}

// Four conversations among 10.0.0.1 (A), 10.0.0.2 (B) and 10.0.0.3 (C), with
// frames between them that carry no datagram worth a report.
class Conversation : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    datagrams_ = {Datagram(6, 1, 2, 60), Datagram(17, 2, 1, 1400, 0x7F), Datagram(6, 1, 3, 30),
                  Datagram(1, 3, 1, 84)};
    test::PcapWriter pcap(Path("talk.pcap"), 1);
    ASSERT_TRUE(pcap.ok());
    pcap.Frame(Ethernet(Bytes(28, 1), 0x0806));  // ARP: skipped
    pcap.Frame(Ethernet(datagrams_[0]));
    pcap.Frame(Ethernet(Datagram(17, 9, 9, 20)));  // 20 bytes: no report, no number
    pcap.Frame(Ethernet(datagrams_[1]));
    pcap.Frame(Ethernet(Datagram(6, 9, 9, 40), 0x86DD));  // IPv6 ethertype: skipped
    Bytes padded = Ethernet(datagrams_[2]);               // 30 bytes + Ethernet padding
    padded.resize(60, 0xEE);
    pcap.Frame(padded);
    pcap.Frame(Ethernet(datagrams_[3]));
  }
  std::string File() const { return test::Quoted(Path("talk.pcap")); }
  std::vector<Bytes> datagrams_;
};

// The reports' text is the window's but for the line ends: LF, so that
// line-based tools find what they look for, or CR LF with --crlf.
TEST_F(Conversation, PrintsExactlyTheReportsTheOptionsAndFilterAsk) {
  struct Case {
    const char* options;
    std::vector<int> shown;
    bool ipHeader, tcpHeader, crlf;
  } cases[] = {
      {"", {1, 2, 3, 4}, false, false, false},
      {"--ip-header", {1, 2, 3, 4}, true, false, false},
      {"--tcp-header --ip-header", {1, 2, 3, 4}, true, true, false},
      {"--tcp-header", {1, 2, 3, 4}, false, true, false},
      {"--crlf", {1, 2, 3, 4}, false, false, true},
      {"--crlf --ip-header --tcp-header", {1, 2, 3, 4}, true, true, true},
      {"--outgoing 10.0.0.1", {1, 3}, false, false, false},
      {"--outgoing ' 10.0.0.1 '", {1, 3}, false, false, false},
      {"--from 10.0.0.1 --to 10.0.0.2", {1}, false, false, false},
      {"--to 10.0.0.1 --from 10.0.0.2", {2}, false, false, false},
      {"--between 10.0.0.2 10.0.0.1", {1, 2}, false, false, false},
      {"--between 10.0.0.1 10.0.0.3 --ip-header", {3, 4}, true, false, false},
      {"-c 2", {1, 2}, false, false, false},
      {"-c 1 --outgoing 10.0.0.3 --crlf", {4}, false, false, true},
      {"-c 100", {1, 2, 3, 4}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Result result = Cli(std::string(c.options) + " -r " + File());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Expected(datagrams_, c.shown, c.ipHeader, c.tcpHeader, c.crlf));
  }
  // What line-based tools see: every line ends with LF alone.
  const std::string lf = Cli("-r " + File()).out;
  EXPECT_EQ(lf.find('\r'), std::string::npos);
  EXPECT_EQ(
      test::RunCommand(std::string(TARVELIN_CLI_PATH) + " -r " + File() + " | grep -c 'type: TCP$'")
          .output,
      "2\n");
}

TEST_F(Conversation, ReadsStandardInputForDash) {
  const Result result = Cli("-r - < " + File());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, Expected(datagrams_, {1, 2, 3, 4}, false, false));
}

TEST_F(Conversation, ShortDatagramShowsWhatTheEarlierOneLeftInTheBuffer) {
  const Result result = Cli("--tcp-header -r " + File());
  // Datagram 3 (TCP, 30 bytes) follows a 1400-byte one full of 0x7F: its
  // window field (bytes 34-35) comes from there, not from the Ethernet padding.
  EXPECT_NE(result.out.find("windows            : 32639\n"), std::string::npos);
  EXPECT_NE(result.out.find("Packet size: 30    bytes type: TCP\n"), std::string::npos);
}

// -w with -r: the frames of the datagrams reported, as the file holds them
// (link-layer header, padding, time stamp), in a pcap file that reads back
// as the same reports.
TEST_F(Conversation, WriteSavesTheFramesOfTheReportedDatagrams) {
  struct Case {
    const char* options;
    std::vector<std::size_t> frames;  // of talk.pcap, counted from 0
    std::vector<int> shown;           // packet numbers of the datagrams
  } cases[] = {
      {"", {1, 3, 5, 6}, {1, 2, 3, 4}},
      {"--outgoing 10.0.0.1", {1, 5}, {1, 3}},
      {"-c 3 --between 10.0.0.3 10.0.0.1", {5, 6}, {3, 4}},
      {"-c 1", {1}, {1}},
  };
  CaptureFile talk;
  ASSERT_FALSE(talk.Open(Path("talk.pcap")).has_value());
  std::vector<Bytes> all;
  std::span<const std::uint8_t> frame;
  while (talk.NextFrame(frame) == CaptureFile::Next::kFrame)
    all.emplace_back(frame.begin(), frame.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string saved = Path("saved.pcap");
    const Result result = Cli(std::string(c.options) + " -r " + File() + " -w " + saved);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Expected(datagrams_, c.shown, false, false));
    CaptureFile file;
    ASSERT_FALSE(file.Open(saved).has_value());
    EXPECT_EQ(file.LinkType(), 1);
    std::vector<Bytes> frames;
    std::vector<std::int64_t> seconds;
    while (file.NextFrame(frame) == CaptureFile::Next::kFrame) {
      frames.emplace_back(frame.begin(), frame.end());
      seconds.push_back(file.LastFrame().seconds);
    }
    std::vector<Bytes> expected;
    std::vector<std::int64_t> expectedSeconds;
    for (const std::size_t i : c.frames) {
      expected.push_back(all[i]);
      expectedSeconds.push_back(1700000000 + static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(seconds, expectedSeconds);
  }
}

// What -w with -r cannot write is told, and leaves the files as they were, or
// the frames saved before a frame that one pcap file cannot hold.
TEST_F(CliTest, WriteFailuresAreToldAndLoseNothing) {
  const std::vector<Bytes> datagrams = {Datagram(6, 1, 2, 60), Datagram(17, 2, 1, 48)};
  test::PcapWriter(Path("one.pcap"), 1).Frame(Ethernet(datagrams[0]));
  {
    test::PcapngWriter pcapng(Path("mixed.pcapng"));
    pcapng.Frame(pcapng.Interface(1), Ethernet(datagrams[0]));
    pcapng.Frame(pcapng.Interface(228), datagrams[1]);
  }
  const std::string one = ReadAll(Path("one.pcap"));
  struct Case {
    std::string arguments;
    std::string message;
    std::string out;
  } cases[] = {
      {"-r " + Path("one.pcap") + " -w " + Path("missing/saved.pcap"),
       Path("missing/saved.pcap") + ": No such file or directory", ""},
      {"-r " + Path("one.pcap") + " -w " + Path("one.pcap"),
       Path("one.pcap") + ": is the capture file being read, and cannot be written over", ""},
      {"-r " + Path("mixed.pcapng") + " -w " + Path("saved.pcap"),
       Path("saved.pcap") + ": a frame of link type 228 follows frames of link type 1",
       Expected(datagrams, {1}, false, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Cli(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err.rfind("tarvelin-cli: " + c.message, 0), 0u) << result.err;
  }
  EXPECT_EQ(ReadAll(Path("one.pcap")), one);
  const Result saved = Cli("-r " + Path("saved.pcap"));
  EXPECT_EQ(saved.out, Expected(datagrams, {1}, false, false)) << "the frame before is kept";
}

// A file read to its end without an IPv4 datagram is told, though it is no error.
TEST_F(CliTest, FileWithoutADatagramIsTold) {
  test::PcapWriter(Path("arp.pcap"), 1).Frame(Ethernet(Bytes(28, 1), 0x0806));
  const Result result = Cli("-r " + Path("arp.pcap"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "tarvelin-cli: " + Path("arp.pcap") + ": the file holds no IPv4 or IPv6 datagram\n");
}

// A raw IP capture file of three datagrams, of 100, 200 and 300 bytes.
// Returns the first two, those that a cut through the third leaves whole.
std::vector<Bytes> WriteThreeDatagrams(const std::string& path) {
  const std::vector<Bytes> datagrams = {Datagram(17, 1, 2, 100), Datagram(17, 2, 1, 200)};
  test::PcapWriter pcap(path, 101);
  for (const Bytes& d : datagrams) pcap.Frame(d);
  pcap.Frame(Datagram(17, 1, 2, 300));
  return datagrams;
}

// The lines of `text`, each without its LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A refused command line: the reason and where to read more, each a line of
// its own with the program's prefix, exit status 2 and nothing on standard
// output; among the reasons, options that do not go with the mode chosen.
TEST_F(CliTest, RefusesBadCommandLinesWithUsageStatus) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"", "say what to read: -r FILE, -i or --connections"},
      {"-x", "unknown option -x"},
      {"-r a -tx", "unknown option -x"},
      {"--ip-headers -r f", "unknown option --ip-headers"},
      {"--conn", "unknown option --conn"},  // no beginnings of long names
      {"-r f --ip-head", "unknown option --ip-head"},
      {"-r f --crlf=yes", "option --crlf takes no value"},
      {"-r", "option -r needs a capture file name"},
      {"-r ''", "option -r needs a capture file name"},
      {"-r a -r b", "option -r is given twice"},
      {"-r a -i", "-r, -i and --connections cannot be combined"},
      {"-r a --connections", "-r, -i and --connections cannot be combined"},
      {"-r a -c", "option -c needs a number"},
      {"-r a -c 0", "option -c needs a whole number greater than 0, not '0'"},
      {"-r a -c -3", "option -c needs a whole number greater than 0, not '-3'"},
      {"-r a -c 12x", "option -c needs a whole number greater than 0, not '12x'"},
      {"-r a -c 9223372036854775808",
       "option -c: 9223372036854775808 is too large (at most 9223372036854775807)"},
      {"--connections -w log", "-w is used with -i or -r only"},
      {"--connections -c 3", "-c is used with -i or -r only"},
      {"--connections --ip-header", "--ip-header is used with -i or -r only"},
      {"--connections -t", "-t is used with -i or -r only"},
      {"--connections --outgoing 10.0.0.1", "--outgoing is used with -i or -r only"},
      {"--connections tcp port 80",
       "the filter expression 'tcp port 80' is used with -i or -r only"},
      {"-r a -B 4096", "-B is used with -i only"},
      {"-i lo -B", "option -B needs a size in KiB"},
      {"-i lo -B 1023", "option -B: 1023 KiB is too small (at least 1024)"},
      {"-i lo -B 1048577", "option -B: 1048577 KiB is too large (at most 1048576)"},
      {"-i lo -B 99999999999999999999", "option -B: 99999999999999999999 KiB is too large"},
      {"-i lo -B 64M", "option -B needs a size in KiB from 1024 to 1048576, not '64M'"},
      {"-r a --spool 16", "--spool is used with -i only"},
      {"-i lo --remote-helper tcpdump", "--remote-helper is used with -i ssh://… only"},
      {"-r a --remote-helper tcpdump", "--remote-helper is used with -i only"},
      {"-i ssh://host --remote-helper", "option --remote-helper needs a program path or tcpdump"},
      {"-i ssh://", "-i ssh://: the address names no computer (write ssh://[USER@]HOST"},
      {"-i ssh://@host", "-i ssh://@host: the user name in the address is not valid"},
      {"-i ssh://-oProxyCommand=x",
       "-i ssh://-oProxyCommand=x: the computer name in the address is not valid"},
      {"-i ssh://host:0/eth0", "-i ssh://host:0/eth0: the port in the address is not a number"},
      {"-i ssh://host --process", "--process cannot be combined with -i ssh://"},
      {"-i ssh://host --pid 7", "--pid cannot be combined with -i ssh://"},
      {"-i ssh://host --pname curl", "--pname cannot be combined with -i ssh://"},
      {"-i lo --spool", "option --spool needs a size in MiB"},
      {"-i lo --spool -1", "option --spool needs a size in MiB from 0 to 1048576, not '-1'"},
      {"-i lo --spool 1048577",
       "option --spool needs a size in MiB from 0 to 1048576, not '1048577'"},
      {"-i lo --spool 1G", "option --spool needs a size in MiB from 0 to 1048576, not '1G'"},
      {"-r a --from 10.0.0.1", "--from needs --to"},
      {"-r a --to 10.0.0.1", "--to needs --from"},
      {"-r a --between 10.0.0.1", "option --between needs two addresses"},
      {"-r a --outgoing 10.0.0.1 --between 1 2", "--between cannot be combined with --outgoing"},
      {"-r a --from 1 --to 2 --outgoing 3", "--outgoing cannot be combined with --from"},
      {"-i ''", "option -i: an empty string is neither an address nor an interface name"},
      {"-i '' tcp", "option -i: an empty string is neither an address nor an interface name"},
      {"-r a -4 -6", "-6 cannot be combined with -4"},
      {"-i -6 -4", "-4 cannot be combined with -6"},
      {"-r a -4 -4", "option -4 is given twice"},
      {"--connections -6", "-6 is used with -i or -r only"},
      {"-r a --pid", "option --pid needs a process id"},
      {"-r a --pid 0",
       "option --pid needs a process id, a whole number from 1 to 2147483647, "
       "not '0'"},
      {"-r a --pid -1",
       "option --pid needs a process id, a whole number from 1 to 2147483647, "
       "not '-1'"},
      {"-i lo --pid 12x",
       "option --pid needs a process id, a whole number from 1 to "
       "2147483647, not '12x'"},
      {"-r a --pid 2147483648",
       "option --pid needs a process id, a whole number from 1 to "
       "2147483647, not '2147483648'"},
      {"-r a --pid ''",
       "option --pid needs a process id, a whole number from 1 to 2147483647, "
       "not ''"},
      {"-r a --pid 5 --pid 6", "option --pid is given twice"},
      {"-r a --pname", "option --pname needs a program name"},
      {"-i lo --pname ''", "option --pname needs a program name"},
      {"-r a --pname curl --pname dig", "option --pname is given twice"},
      {"--connections --pid 5", "--pid is used with -i or -r only"},
      {"-D --pname curl", "--pname is used with -i or -r only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Cli(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0].rfind(std::string("tarvelin-cli: ") + c.message, 0), 0u) << result.err;
    EXPECT_EQ(lines[1], "tarvelin-cli: Try 'tarvelin-cli --help' for more information.");
  }
}

// Command lines taken as getopt_long takes them: values attached or apart,
// options before, among or after the words of the capture filter, "--"
// ending the options. An address that no report can match is compared all
// the same, as the window does, and warned about.
TEST_F(Conversation, TakesCommandLinesAsGetoptLongDoes) {
  const std::string file = Path("talk.pcap");
  struct Case {
    std::string arguments;
    std::vector<int> shown;
    std::string err;
  } cases[] = {
      {"-c1 -r" + file, {1}, ""},
      {"-c 1 -r " + file, {1}, ""},
      {"-r" + file + " -c2 --ip-header", {1, 2}, ""},
      {"--from=10.0.0.1 --to=10.0.0.2 -r " + file, {1}, ""},
      {"--between=10.0.0.3 10.0.0.1 -r " + file, {3, 4}, ""},
      {"-r " + file + " -- ip", {1, 2, 3, 4}, ""},
      {"ip -r " + file + " -c 3", {1, 2, 3}, ""},
      {"--outgoing example.com -r " + file,
       {},
       "tarvelin-cli: 'example.com' is not an IPv4 address such as 10.0.0.1: it is compared "
       "as written and matches no report\n"},
      {"--outgoing '' -r " + file,
       {},
       "tarvelin-cli: '' is not an IPv4 address such as 10.0.0.1: it is compared as written "
       "and matches no report\n"},
      {"--between 10.0.0.1 10.0.0.02 -r " + file,
       {},
       "tarvelin-cli: '10.0.0.02' is not an IPv4 address such as 10.0.0.1: it is compared as "
       "written and matches no report\n"},
      {"--outgoing ' 10.0.0.3 ' -r " + file, {4}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Cli(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    const bool ipHeader = c.arguments.find("--ip-header") != std::string::npos;
    EXPECT_EQ(result.out, Expected(datagrams_, c.shown, ipHeader, false));
  }
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const Result help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: tarvelin-cli -r FILE"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const Result version = Cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tarvelin-cli " TARVELIN_VERSION "\nlibpcap version ", 0), 0u)
      << version.out;
  EXPECT_EQ(version.err, "");
}

// tarvelin-cli chooses its language as the windows do: Russian for Russian and
// for the C locale, English for the rest; usage and messages alike.
TEST_F(CliTest, SpeaksTheLanguageOfTheEnvironment) {
  const std::string russianHint = "tarvelin-cli: Подробнее: 'tarvelin-cli --help'.\n";
  const std::string englishHint = "tarvelin-cli: Try 'tarvelin-cli --help' for more information.\n";
  struct Case {
    std::string language;
    std::string usage;     // the first words of --help
    std::string noName;    // -r without a name
    std::string badCount;  // -c 0
    std::string hint;
  } cases[] = {
      {"LANG=ru_RU.UTF-8", "Использование: tarvelin-cli -r ФАЙЛ",
       "параметр -r требует имя файла захвата",
       "параметр -c требует целое число больше 0, а не '0'", russianHint},
      {"LANGUAGE=ru LANG=C.UTF-8", "Использование: tarvelin-cli -r ФАЙЛ",
       "параметр -r требует имя файла захвата",
       "параметр -c требует целое число больше 0, а не '0'", russianHint},
      // A locale without a language: English, as command-line tools speak.
      {"LANG=C.UTF-8", "Usage: tarvelin-cli -r FILE", "option -r needs a capture file name",
       "option -c needs a whole number greater than 0, not '0'", englishHint},
      {"LC_ALL=POSIX", "Usage: tarvelin-cli -r FILE", "option -r needs a capture file name",
       "option -c needs a whole number greater than 0, not '0'", englishHint},
      {"", "Usage: tarvelin-cli -r FILE", "option -r needs a capture file name",
       "option -c needs a whole number greater than 0, not '0'", englishHint},
      {"LANGUAGE=en LANG=ru_RU.UTF-8", "Usage: tarvelin-cli -r FILE",
       "option -r needs a capture file name",
       "option -c needs a whole number greater than 0, not '0'", englishHint},
      {"LANG=de_DE.UTF-8", "Usage: tarvelin-cli -r FILE", "option -r needs a capture file name",
       "option -c needs a whole number greater than 0, not '0'", englishHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(Cli("--help", c.language).out.rfind(c.usage, 0), 0u);
    EXPECT_EQ(Cli("-r", c.language).err, "tarvelin-cli: " + c.noName + "\n" + c.hint);
    EXPECT_EQ(Cli("-r a -c 0", c.language).err, "tarvelin-cli: " + c.badCount + "\n" + c.hint);
  }
}

// -r --process: a pcapng file's frames that name their programs in their
// comments are reported with them; without --process the reports are as
// ever; a frame without such a comment has no line.
TEST_F(CliTest, ProcessFromThePcapngFilesComments) {
  PcapngBuilder builder(65535);
  std::string file = builder.SectionHeader();
  const Bytes first = Ethernet(Datagram(17, 1, 2, 40));
  const Bytes second = Ethernet(Datagram(17, 2, 1, 41));
  builder.AppendFrame(file, CapturedFrame(first, 1, 1700000000, 0, 54), "process: curl (77)");
  builder.AppendFrame(file, CapturedFrame(second, 1, 1700000000, 1, 55), "");
  WriteBytes(Path("named.pcapng"), file);
  const Result named = Cli("-r " + Path("named.pcapng") + " --process");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(test::Occurrences(named.out, "Packet ID: "), 2);
  EXPECT_EQ(test::Occurrences(named.out, "Process        : "), 1);
  // Right after the destination line.
  const std::string line = "Process        : curl (77)\n";
  const std::size_t at = named.out.find(line);
  ASSERT_NE(at, std::string::npos) << named.out;
  const std::size_t previous = named.out.rfind('\n', at - 2) + 1;
  EXPECT_EQ(named.out.compare(previous, 17, "Destination IP : "), 0) << named.out;
  // Without --process: the same reports without that line.
  std::string withoutLine = named.out;
  withoutLine.erase(at, line.size());
  EXPECT_EQ(Cli("-r " + Path("named.pcapng")).out, withoutLine);
}

// --stats: the tables of every datagram read, whatever the address filter
// shows (here nothing), after the reports; times in local time across
// midnight, the file's out-of-order time stamps in their place.
TEST_F(CliTest, StatsTablesOfTheFixture) {
  {
    test::PcapWriter pcap(Path("traffic.pcap"), 101);
    for (const auto& d : test::TrafficFixture()) {
      pcap.FrameAt(d.captured, d.length, static_cast<std::uint32_t>(d.seconds), d.microseconds);
    }
  }
  const std::string tables =
      "Hosts\n"
      "host\tdatagrams\tbytes\tshare of bytes\tfirst seen\tlast seen\n"
      "10.0.0.1\t5\t2006\t94.9%\t2023-11-14T23:59:58.900000+03:00\t"
      "2023-11-15T00:00:02.500000+03:00\n"
      "10.0.0.3\t2\t1546\t73.1%\t2023-11-15T00:00:00.000000+03:00\t"
      "2023-11-15T00:00:02.500000+03:00\n"
      "10.0.0.2\t3\t460\t21.8%\t2023-11-14T23:59:58.900000+03:00\t"
      "2023-11-14T23:59:59.700000+03:00\n"
      "2001:db8::1\t1\t68\t3.2%\t2023-11-15T00:00:01.000000+03:00\t"
      "2023-11-15T00:00:01.000000+03:00\n"
      "2001:db8::2\t1\t68\t3.2%\t2023-11-15T00:00:01.000000+03:00\t"
      "2023-11-15T00:00:01.000000+03:00\n"
      "10.0.0.9\t1\t40\t1.9%\t2023-11-15T00:00:02.000000+03:00\t"
      "2023-11-15T00:00:02.000000+03:00\n"
      "\n"
      "Protocols and ports\n"
      "protocol\tport\tdatagrams\tbytes\tshare of bytes\tfirst seen\tlast seen\n"
      "TCP\t443\t1\t1500\t71.0%\t2023-11-15T00:00:00.000000+03:00\t"
      "2023-11-15T00:00:00.000000+03:00\n"
      "UDP\t\t1\t300\t14.2%\t2023-11-14T23:59:58.900000+03:00\t"
      "2023-11-14T23:59:58.900000+03:00\n"
      "UDP\t53\t3\t228\t10.8%\t2023-11-14T23:59:59.200000+03:00\t"
      "2023-11-15T00:00:01.000000+03:00\n"
      "ICMP\t\t1\t46\t2.2%\t2023-11-15T00:00:02.500000+03:00\t"
      "2023-11-15T00:00:02.500000+03:00\n"
      "UDP\t5000\t1\t40\t1.9%\t2023-11-15T00:00:02.000000+03:00\t"
      "2023-11-15T00:00:02.000000+03:00\n"
      "\n";
  const std::string language = "LANGUAGE=en TZ=XYZ-3";
  const Result hidden =
      Cli("-r " + Path("traffic.pcap") + " --stats --outgoing 10.0.0.250", language);
  EXPECT_EQ(hidden.status, 0) << hidden.err;
  EXPECT_EQ(hidden.out, tables);
  EXPECT_EQ(hidden.err, "");
  // After the reports, which are as they are without --stats.
  const Result shown = Cli("-r " + Path("traffic.pcap") + " --stats", language);
  const std::string reports = Cli("-r " + Path("traffic.pcap"), language).out;
  EXPECT_EQ(test::Occurrences(reports, "Packet ID: "), 7);
  EXPECT_EQ(shown.out, reports + tables);
}

// With -w - the capture has standard output, the tables standard error; with
// --process the programs' table follows, each name escaped for the terminal.
TEST_F(CliTest, StatsWithTheCaptureOnStandardOutputAndPrograms) {
  PcapngBuilder builder(65535);
  std::string file = builder.SectionHeader();
  const Bytes first = Ethernet(Datagram(17, 1, 2, 40));
  builder.AppendFrame(file, CapturedFrame(first, 1, 1700000000, 0, 54), "process: a\tb\x1b[2J (5)");
  WriteBytes(Path("named.pcapng"), file);
  const Result run =
      Cli("-r " + Path("named.pcapng") + " --process --stats -w - >" + Path("saved.pcap"),
          "LANGUAGE=en TZ=UTC0");
  EXPECT_EQ(run.status, 0) << run.err;
  // The pcap file header, then the frame's record.
  EXPECT_EQ(ReadAll(Path("saved.pcap")).size(), 24u + 16u + first.size());
  const std::string time = "2023-11-14T22:13:20.000000+00:00";
  EXPECT_EQ(run.err,
            "Hosts\n"
            "host\tdatagrams\tbytes\tshare of bytes\tfirst seen\tlast seen\n"
            "10.0.0.1\t1\t40\t100.0%\t" +
                time + "\t" + time + "\n" + "10.0.0.2\t1\t40\t100.0%\t" + time + "\t" + time +
                "\n" +
                "\n"
                "Protocols and ports\n"
                "protocol\tport\tdatagrams\tbytes\tshare of bytes\tfirst seen\tlast seen\n"
                "UDP\t24929\t1\t40\t100.0%\t" +
                time + "\t" + time + "\n" +
                "\n"
                "Programs\n"
                "program\tdatagrams\tbytes\tshare of bytes\tfirst seen\tlast seen\n"
                "a\\x09b\\x1B[2J (5)\t1\t40\t100.0%\t" +
                time + "\t" + time + "\n" + "\n");
}

// The packet numbers of the reports in `out`, in order.
std::vector<int> PacketIds(const std::string& out) {
  std::vector<int> ids;
  const std::string mark = "Packet ID: ";
  for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    ids.push_back(std::atoi(out.c_str() + at + mark.size()));
  }
  return ids;
}

// --pid and --pname: the reports of one program's datagrams, by the programs
// a pcapng file's comments name; the others keep their packet numbers. Two
// programs share a name, and datagrams of no known program ("?", "uid N")
// match no filter. A pcapng file of frames with these comments, whose own
// first frame names none, is refused before any report, and so is a pcap
// file; standard input is read as the file it comes from, a pipe refused.
TEST_F(CliTest, PidAndProgramNameChooseTheReportsOfOneProgram) {
  const char* programs[] = {"curl (77)", "curl (78)", "?",         "dig (500)",  "uid 1001",
                            "curl (77)", "dig (500)", "curl (78)", "1001 (501)", "curl (77)"};
  PcapngBuilder builder(65535);
  std::string named = builder.SectionHeader();
  std::string unnamed = named;
  PcapngBuilder unnamedBuilder(65535);
  const Bytes arp = Ethernet(Bytes(28, 1), 0x0806);
  // An ARP frame first: the file's first frame is what tells, not its first datagram.
  builder.AppendFrame(named, CapturedFrame(arp, 1, 1700000000, 0, 42), "process: ?");
  unnamedBuilder.AppendFrame(unnamed, CapturedFrame(arp, 1, 1700000000, 0, 42), "");
  for (std::size_t i = 0; i < std::size(programs); ++i) {
    // Packet ID i + 1 comes from 10.0.0.(i + 1), but the ninth from 10.0.0.1.
    const auto source = static_cast<std::uint8_t>(i == 8 ? 1 : i + 1);
    const Bytes bytes = Ethernet(Datagram(17, source, 100, 40 + i));
    const CapturedFrame frame(bytes, 1, 1700000001 + static_cast<std::int64_t>(i), 0,
                              static_cast<std::uint32_t>(bytes.size()));
    builder.AppendFrame(named, frame, std::string("process: ") + programs[i]);
    unnamedBuilder.AppendFrame(unnamed, frame,
                               i == 0 ? "" : std::string("process: ") + programs[i]);
  }
  WriteBytes(Path("named.pcapng"), named);
  WriteBytes(Path("unnamed.pcapng"), unnamed);
  const std::string file = test::Quoted(Path("named.pcapng"));

  struct Case {
    std::string options;
    std::vector<int> shown;
  } cases[] = {
      {"--pid 77", {1, 6, 10}},
      {"--pid 78", {2, 8}},
      {"--pname curl", {1, 2, 6, 8, 10}},
      {"--pname curl --pid 78", {2, 8}},
      {"--pid 500 --pname dig", {4, 7}},
      {"--pname dig --pid 77", {}},
      {"--pname cur", {}},          // the whole name
      {"--pname 'curl (77)'", {}},  // the name alone
      {"--pid 1001", {}},           // "uid 1001" names no process
      {"--pname 1001", {9}},        // a name of digits is a name
      {"--pid 77 --outgoing 10.0.0.1", {1}},
      {"--pname curl -c 3", {1, 2, 6}},  // -c counts the reports shown
      {"--pid 77 -r - <", {1, 6, 10}},   // standard input from the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Result result = Cli(c.options + (c.options.ends_with("<") ? " " : " -r ") + file);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(PacketIds(result.out), c.shown);
    EXPECT_EQ(test::Occurrences(result.out, "Process        : "), 0);
  }
  // With --process the reports shown name their program.
  const Result shown = Cli("--pid 78 --process -r " + file);
  EXPECT_EQ(test::Occurrences(shown.out, "Process        : curl (78)\n"), 2);
  EXPECT_EQ(PacketIds(shown.out), (std::vector<int>{2, 8}));
  // -w saves the frames of the reports shown.
  const Result saved = Cli("--pname dig -w " + test::Quoted(Path("dig.pcap")) + " -r " + file);
  EXPECT_EQ(saved.status, 0) << saved.err;
  const std::string dig = Cli("-r " + test::Quoted(Path("dig.pcap"))).out;
  EXPECT_EQ(PacketIds(dig), (std::vector<int>{1, 2}));
  EXPECT_EQ(test::Occurrences(dig, " 10.0.0.4: "), 1) << dig;
  EXPECT_EQ(test::Occurrences(dig, " 10.0.0.7: "), 1) << dig;

  // Files that name no programs: refused with one line, no report.
  WriteThreeDatagrams(Path("plain.pcap"));
  struct Refused {
    std::string arguments;
    std::string message;
  } refused[] = {
      {"--pid 77 -r " + test::Quoted(Path("unnamed.pcapng")),
       Path("unnamed.pcapng") + ": the file names no programs (it was written without --process); "
                                "--pid and --pname need them"},
      {"--pname curl --process -r " + test::Quoted(Path("plain.pcap")),
       Path("plain.pcap") + ": the file names no programs (it was written without --process); "
                            "--pid and --pname need them"},
      {"--pid 77 -r - < " + test::Quoted(Path("unnamed.pcapng")),
       "-: the file names no programs (it was written without --process); "
       "--pid and --pname need them"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.arguments);
    const Result result = Cli(r.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tarvelin-cli: " + r.message + "\n");
  }
  // Standard input on a pipe cannot be read again for the comments.
  const test::Run piped = test::RunCommand("cat " + file + " | env LANGUAGE=en " +
                                           TARVELIN_CLI_PATH + " --pid 77 -r - 2>&1");
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.output,
            "tarvelin-cli: -: the programs of the frames are read from a pcapng file's comments, "
            "not from a pipe; --pid and --pname need them (-r FILE or -r - < FILE)\n");
}

// Every failure is told in one line that starts with the program's name: the
// file and what is wrong with it in the program's words, with the system's
// description where there is one, in the language of the environment.
TEST_F(CliTest, EveryMessageIsOneLineWithThePrefix) {
  WriteThreeDatagrams(Path("whole.pcap"));
  const std::string whole = ReadAll(Path("whole.pcap"));
  WriteBytes(Path("notes.txt"), "these are not packets\n");
  WriteBytes(Path("empty.pcap"), "");
  WriteBytes(Path("short.pcap"), whole.substr(0, 10));
  WriteBytes(Path("cut.pcap"), whole.substr(0, whole.size() - 150));
  WriteBytes(Path("garbled.pcap"), whole.substr(0, 24 + 16 + 100) + std::string(64, '\xEE'));
  test::PcapWriter(Path("wifi.pcap"), 105).Frame(Bytes(40, 0));
  const std::string one = test::Quoted(Path("whole.pcap"));
  struct Case {
    std::string arguments;
    int status;
    std::string message;   // the line's beginning after the prefix, in English
    int reports;           // printed before it
    bool ourWords = true;  // not a file's name and the system's description alone
  } cases[] = {
      {"-r " + Path("missing.pcap"), 1,
       Path("missing.pcap") + ": cannot be opened: No such file or directory", 0},
      {"-r " + Path("empty.pcap"), 1, Path("empty.pcap") + ": the file is empty", 0},
      {"-r - < " + Path("empty.pcap"), 1, "-: the file is empty", 0},
      {"-r " + dir_, 1, dir_ + ": is a folder, not a capture file", 0},
      {"-r " + Path("notes.txt"), 1, Path("notes.txt") + ": not a pcap or pcapng capture file", 0},
      {"-r " + Path("short.pcap"), 1,
       Path("short.pcap") + ": the file is cut short inside its capture file header", 0},
      {"-r " + Path("wifi.pcap"), 1,
       Path("wifi.pcap") + ": unsupported link type 105 (IEEE802_11, ", 0},
      {"-r " + Path("cut.pcap"), 1,
       Path("cut.pcap") + ": the capture file is cut short inside frame 3", 2},
      {"-r " + Path("garbled.pcap"), 1,
       Path("garbled.pcap") + ": the capture file is damaged at frame 2", 1},
      {"-r " + one + " -w " + dir_, 1, dir_ + ": Is a directory", 0, false},
      {"-r " + one + " > /dev/full", 1, "cannot write the reports: No space left on device", 0},
      {"--connections > /dev/full", 1,
       "could not write the connection table: No space left on device", 0},
      {"-r " + one + " 'tcp portt 80'", 2, "filter expression 'tcp portt 80': ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result english = Cli(c.arguments);
    EXPECT_EQ(english.status, c.status);
    EXPECT_EQ(test::Occurrences(english.out, "Packet ID: "), c.reports);
    const std::vector<std::string> lines = Lines(english.err);
    ASSERT_EQ(lines.size(), 1u) << english.err;
    EXPECT_EQ(lines[0].rfind("tarvelin-cli: " + c.message, 0), 0u) << english.err;
    // In Russian: the same form, the program's own words translated (the
    // system's description follows the locale, here C).
    const Result russian = Cli(c.arguments, "LANG=ru_RU.UTF-8");
    EXPECT_EQ(russian.status, c.status);
    ASSERT_EQ(Lines(russian.err).size(), 1u) << russian.err;
    EXPECT_EQ(russian.err.rfind("tarvelin-cli: ", 0), 0u) << russian.err;
    if (c.ourWords) {
      EXPECT_NE(russian.err, english.err);
    }
  }
}

// No byte of a datagram reaches the terminal as a control character: the
// dump's character column shows every byte from 0 to 31 and 127 as '.', in
// every output; the window's text keeps 25 to 127 as they are.
TEST_F(CliTest, DumpShowsNoControlByteToATerminal) {
  // Every byte value in the payload, then ESC [2J and an OSC title.
  Bytes datagram = Datagram(17, 1, 2, 20 + 8 + 256);
  for (std::size_t i = 0; i < 256; ++i) datagram[28 + i] = static_cast<std::uint8_t>(i);
  for (const char c : std::string("\x1B[2J\x1B]0;title\x07"))
    datagram.push_back(static_cast<std::uint8_t>(c));
  datagram[2] = static_cast<std::uint8_t>(datagram.size() >> 8);
  datagram[3] = static_cast<std::uint8_t>(datagram.size());
  test::PcapWriter(Path("bytes.pcap"), 1).Frame(Ethernet(datagram));
  for (const char* options :
       {"", "--crlf", "-t --ip-header --tcp-header", "--crlf -t --ip-header"}) {
    SCOPED_TRACE(options);
    const Result result = Cli(std::string(options) + " -r " + test::Quoted(Path("bytes.pcap")));
    EXPECT_EQ(result.status, 0);
    ASSERT_NE(result.out.find("Packet dump"), std::string::npos);
    for (std::size_t at = 0; at < result.out.size(); ++at) {
      const auto byte = static_cast<unsigned char>(result.out[at]);
      const bool lineEnd = byte == '\n' || (byte == '\r' && at + 1 < result.out.size() &&
                                            result.out[at + 1] == '\n');
      EXPECT_TRUE(lineEnd || (byte >= 32 && byte < 127)) << "byte " << int{byte} << " at " << at;
    }
    // The payload starts at offset 28: the row at 48 holds bytes 20 to 35,
    // the row at 144 bytes 116 to 131.
    EXPECT_NE(result.out.find("   ............ !\"#"), std::string::npos);
    EXPECT_NE(result.out.find("   tuvwxyz{|}~....."), std::string::npos);
  }
  // The window's text of the same datagram holds ESC as it is.
  auto buffer = std::make_unique<ReceiveBuffer>();
  std::copy(datagram.begin(), datagram.end(), buffer->begin());
  ReportTexts texts;
  BuildReport(*buffer, static_cast<std::uint16_t>(datagram.size()), 1, texts);
  EXPECT_NE(texts.FPacketText.find("\x1B[2J"), std::string::npos);
}

// A name in a message (a file's, an expression, an address) is the user's:
// its control bytes, line feeds, DEL and invalid UTF-8 are escaped as \xNN,
// and the message stays one line; valid UTF-8 stays readable.
TEST_F(CliTest, NamesInMessagesAreEscaped) {
  WriteThreeDatagrams(Path("whole.pcap"));
  const std::string one = test::Quoted(Path("whole.pcap"));
  struct Case {
    std::string arguments;
    std::string shown;  // in the message line
  } cases[] = {
      {"-r " + test::Quoted(Path("e\x1B[31mred")), Path("e\\x1B[31mred") + ": cannot be opened"},
      {"-r " + test::Quoted(Path("two\nlines")), Path("two\\x0Alines") + ": cannot be opened"},
      {"-r " + test::Quoted(Path("del\x7F\xFF\xC3(")),
       Path("del\\x7F\\xFF\\xC3(") + ": cannot be opened"},
      {"-r " + test::Quoted(Path("\xC2\x9B"
                                 "2J")),
       Path("\\xC2\\x9B2J") + ": cannot be opened"},
      {"-r " + test::Quoted(Path("файл\tимя")), Path("файл\\x09имя") + ": cannot be opened"},
      {"-r " + one + " -w " + test::Quoted(Path("no/\x1B]0;x\x07")),
       Path("no/\\x1B]0;x\\x07") + ": No such file or directory"},
      {"-r " + one + " --outgoing " + test::Quoted("\x1B[2J\r"), "'\\x1B[2J\\x0D' is not"},
      {"-r " + one + " " + test::Quoted("tcp \x1B[2J"), "filter expression 'tcp \\x1B[2J':"},
      {"-r a -c " + test::Quoted("\x1B[2J"),
       "option -c needs a whole number greater than 0, not '\\x1B[2J'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Cli(c.arguments);
    for (const char byte : result.err) {
      const auto u = static_cast<unsigned char>(byte);
      EXPECT_TRUE(u == '\n' || (u >= 32 && u != 127)) << "byte " << int{u};
    }
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_GE(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(c.shown), std::string::npos) << result.err;
  }
}

// -w - writes the capture to standard output, a pcap file that reads back as
// the frames reported, and nothing else goes there; a terminal is refused.
TEST_F(Conversation, WriteDashGoesToStandardOutputButNotToATerminal) {
  const Result saved = Cli("-r " + File() + " -w " + test::Quoted(Path("saved.pcap")));
  ASSERT_EQ(saved.status, 0);
  for (const char* options : {"", "--outgoing 10.0.0.1 -t"}) {
    SCOPED_TRACE(options);
    const Result piped = Cli(std::string(options) + " -r " + File() + " -w -");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    WriteBytes(Path("piped.pcap"), piped.out);
    CaptureFile file;
    ASSERT_FALSE(file.Open(Path("piped.pcap")).has_value());
    std::vector<Bytes> frames;
    std::span<const std::uint8_t> frame;
    while (file.NextFrame(frame) == CaptureFile::Next::kFrame)
      frames.emplace_back(frame.begin(), frame.end());
    EXPECT_EQ(frames.size(), std::string(options).empty() ? 4u : 2u);
    if (std::string(options).empty()) {
      EXPECT_EQ(piped.out, ReadAll(Path("saved.pcap")));
    }
  }
  // A terminal is no place for a pcap file.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string name = ptsname(terminal);
  const Result refused = Cli("-r " + File() + " -w - >" + test::Quoted(name));
  EXPECT_EQ(refused.status, 2);
  const std::vector<std::string> lines = Lines(refused.err);
  ASSERT_EQ(lines.size(), 2u) << refused.err;
  EXPECT_EQ(lines[0],
            "tarvelin-cli: -w - writes the capture file to standard output, which is a terminal; "
            "redirect the output to a file or a pipe");
  EXPECT_FALSE(std::filesystem::exists(Path("-")));
  close(terminal);
}

TEST_F(CliTest, TruncatedFileGivesTheReportsReadThenTheError) {
  const std::vector<Bytes> datagrams = WriteThreeDatagrams(Path("whole.pcap"));
  const std::string bytes = ReadAll(Path("whole.pcap"));
  WriteBytes(Path("cut.pcap"), bytes.substr(0, bytes.size() - 150));

  const Result result = Cli("-r " + Path("cut.pcap"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, Expected(datagrams, {1, 2}, false, false));
  EXPECT_EQ(result.err, "tarvelin-cli: " + Path("cut.pcap") +
                            ": the capture file is cut short inside frame 3\n");
}

// A snap length that leaves 20 bytes or fewer of a datagram leaves it without
// a report: standard error says how many, and the file still counts as read.
TEST_F(CliTest, DatagramsCutByTheSnapLengthAreTold) {
  const Bytes big = Datagram(6, 1, 2, 1400), small = Datagram(17, 2, 1, 60);
  const Bytes whole20 = Datagram(17, 1, 2, 20);          // no report, but nothing is missing
  Bytes tagged = Ethernet(Bytes{0, 100, 8, 0}, 0x8100);  // 802.1Q tag, then IPv4
  tagged.insert(tagged.end(), small.begin(), small.end());
  struct Case {
    const char* name;
    std::uint32_t snapLength;
    int linkType;
    std::vector<Bytes> frames;
    std::vector<Bytes> reported;  // the datagrams as the file keeps them
    std::string told;             // "" when nothing is told
  } cases[] = {
      {"inside the IP header", 30, 1, {Ethernet(big), Ethernet(small)}, {}, "2 of 2 datagrams"},
      {"at the end of the IP header",
       34,
       1,
       {Ethernet(whole20), Ethernet(big)},
       {},
       "1 of 2 datagrams"},
      {"raw IP, 3 bytes kept", 3, 101, {small}, {}, "1 of 1 datagrams"},
      {"a tag takes 4 of the bytes kept",
       38,
       1,
       {tagged, Ethernet(big)},
       {Bytes(big.begin(), big.begin() + 24)},
       "1 of 2 datagrams"},
      {"21 bytes kept", 35, 1, {Ethernet(big)}, {Bytes(big.begin(), big.begin() + 21)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("snap.pcap");
    {
      test::PcapWriter pcap(path, c.linkType, c.snapLength);
      for (const Bytes& frame : c.frames) pcap.Frame(frame);
    }
    const Result result = Cli("-r " + path);
    EXPECT_EQ(result.status, 0);
    std::vector<int> shown(c.reported.size());
    std::iota(shown.begin(), shown.end(), 1);
    EXPECT_EQ(result.out, Expected(c.reported, shown, false, false));
    if (c.told.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.err, "tarvelin-cli: " + path + ": " + c.told +
                                " have no report: the file holds fewer than 21 bytes of each (the "
                                "capture's snap length cut them short)\n");
    }
  }
}

// A pcapng file whose interfaces differ in link type: each frame is read under
// its own interface's, from a named file and from a file on standard input,
// and saved so as pcapng; a pipe cannot be read again from its start, which
// is told.
TEST_F(CliTest, ReadsPcapngOfMixedLinkTypes) {
  const std::vector<Bytes> datagrams = {Datagram(6, 1, 2, 60), Datagram(17, 2, 1, 48),
                                        Datagram(1, 1, 3, 100)};
  {
    test::PcapngWriter pcapng(Path("mixed.pcapng"));
    const int ethernet = pcapng.Interface(1);
    pcapng.Frame(ethernet, Ethernet(datagrams[0]));
    const int ipv4 = pcapng.Interface(228);
    pcapng.Frame(ipv4, datagrams[1]);
    pcapng.Frame(ethernet, Ethernet(datagrams[2]));
  }
  const std::string file = test::Quoted(Path("mixed.pcapng"));
  for (const std::string& arguments : {"-r " + file, "-r - < " + file}) {
    SCOPED_TRACE(arguments);
    const Result result = Cli(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Expected(datagrams, {1, 2, 3}, false, false));
  }
  // Saved again as pcapng, every frame keeps its own link type.
  const Result saved = Cli("-r " + file + " -w " + test::Quoted(Path("again.pcapng")));
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(Cli("-r " + test::Quoted(Path("again.pcapng"))).out,
            Expected(datagrams, {1, 2, 3}, false, false));
  const test::Run piped = test::RunCommand("cat " + file + " | LANGUAGE=en " + TARVELIN_CLI_PATH +
                                           " -r - 2>" + test::Quoted(Path("stderr")));
  std::ifstream in(Path("stderr"));
  const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.output, Expected({datagrams[0]}, {1}, false, false)) << "read before the refusal";
  EXPECT_EQ(err,
            "tarvelin-cli: -: its interfaces differ in link type; such a capture is read from a "
            "file, not from a pipe\n");
}

// A capture of both IP versions and a frame of neither: every datagram
// reported and numbered in one sequence; -4 gives the IPv4 reports alone,
// numbered as a capture without IPv6 numbers them, -6 the IPv6 ones.
TEST_F(CliTest, IpVersionsAsAsked) {
  const Bytes v4a = Datagram(17, 1, 2, 60);
  const Bytes v6a = test::BuildDatagram6(17, 1, 2, 24);
  const Bytes v6b = test::BuildDatagram6(58, 2, 1, 32);
  const Bytes v4b = Datagram(6, 2, 1, 48);
  {
    test::PcapWriter pcap(Path("both.pcap"), 1);
    ASSERT_TRUE(pcap.ok());
    pcap.Frame(Ethernet(v4a));
    pcap.Frame(Ethernet(v6a, 0x86DD));
    pcap.Frame(Ethernet(Bytes(28, 1), 0x0806));  // ARP
    pcap.Frame(Ethernet(v6b, 0x86DD));
    pcap.Frame(Ethernet(v4b));
  }
  const std::string file = Path("both.pcap");
  const struct Case {
    const char* option;
    std::vector<Bytes> reported;
  } cases[] = {
      {"", {v4a, v6a, v6b, v4b}},
      {"-4 ", {v4a, v4b}},
      {"-6 ", {v6a, v6b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const Result result = Cli(std::string(c.option) + "--ip-header -r " + test::Quoted(file));
    EXPECT_EQ(result.status, 0);
    std::vector<int> all(c.reported.size());
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(result.out, Expected(c.reported, all, true, false));
    EXPECT_EQ(result.err, "");
  }
  // The IPv6 reports are what they seem: addresses in their short form, the upper layer named.
  const std::string out = Cli("-6 -r " + test::Quoted(file)).out;
  EXPECT_NE(out.find("Source IP      : " + std::string(28, ' ') + "2001:db8::1: 5353\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("bytes type: ICMPv6\n"), std::string::npos) << out;

  // A file with IPv6 datagrams alone holds none for -4, which says so.
  test::PcapWriter(Path("v6.pcap"), 1).Frame(Ethernet(v6a, 0x86DD));
  const Result only6 = Cli("-4 -r " + Path("v6.pcap"));
  EXPECT_EQ(only6.out, "");
  EXPECT_EQ(only6.err, "tarvelin-cli: " + Path("v6.pcap") + ": the file holds no IPv4 datagram\n");
}

TEST_F(CliTest, ClosedStandardOutputIsAnError) {
  test::PcapWriter(Path("one.pcap"), 228).Frame(Datagram(17, 1, 2, 100));
  const Result result = Cli("-r " + Path("one.pcap") + " >&-");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot write the reports"), std::string::npos) << result.err;
}

// Standard output left non-blocking by whoever shares the pipe, and a reader
// slower than the writer: every report arrives whole, none is lost to a
// "Resource temporarily unavailable".
TEST_F(CliTest, NonBlockingOutputAndASlowReader) {
  std::vector<Bytes> datagrams;
  {
    test::PcapWriter pcap(Path("many.pcap"), 228);
    for (int i = 0; i < 300; ++i) {
      datagrams.push_back(Datagram(17, 1, 2, 1000));
      pcap.Frame(datagrams.back());
    }
  }
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    execl(TARVELIN_CLI_PATH, TARVELIN_CLI_PATH, "-r", Path("many.pcap").c_str(), nullptr);
    _exit(121);
  }
  close(fds[1]);
  std::string out;
  char chunk[4096];
  for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) != 0;) {
    if (got > 0) out.append(chunk, static_cast<std::size_t>(got));
    usleep(200);
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<int> all(datagrams.size());
  std::iota(all.begin(), all.end(), 1);
  const std::string expected = Expected(datagrams, all, false, false);
  EXPECT_TRUE(out == expected) << out.size() << " bytes read of " << expected.size();
}

// tarvelin-cli in English with its standard output on a pipe, its standard
// input on `in` when one is given, its standard error in the file `err`.
class PipedCli {
 public:
  PipedCli(std::vector<std::string> args, const std::string& err, int in = -1) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<char*> argv{const_cast<char*>(TARVELIN_CLI_PATH)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(errFd, 2);
      if (in >= 0) dup2(in, 0);
      for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
      setenv("LANGUAGE", "en", 1);
      execv(TARVELIN_CLI_PATH, argv.data());
      _exit(121);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~PipedCli() {
    CloseOut();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PipedCli(const PipedCli&) = delete;
  PipedCli& operator=(const PipedCli&) = delete;

  pid_t pid() const { return pid_; }
  // Reads standard output until `bytes` have come or it ends.
  std::string Read(std::size_t bytes = SIZE_MAX) {
    std::string got;
    char chunk[4096];
    while (got.size() < bytes) {
      const ssize_t n = read(out_, chunk, std::min(sizeof chunk, bytes - got.size()));
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
  void CloseOut() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }
  // The wait status, once it has ended.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }
  // Waits (at most 20 s) until the program's main thread waits in the system
  // call `number` on the descriptor `fd`.
  bool WaitUntilIn(long number, int fd) const {
    for (int i = 0; i < 2000; ++i) {
      std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
      long call = -1;
      std::string first;
      if ((in >> call >> first) && call == number && std::stol(first, nullptr, 16) == fd) {
        return true;
      }
      usleep(10000);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

// 300 datagrams of 1000 bytes, far more reports than a pipe holds.
std::vector<Bytes> WriteMany(const std::string& path) {
  std::vector<Bytes> datagrams;
  test::PcapWriter pcap(path, 228);
  for (int i = 0; i < 300; ++i) {
    datagrams.push_back(Datagram(17, 1, 2, 1000));
    pcap.Frame(datagrams.back());
  }
  return datagrams;
}

// A reader that goes away ends the program as it ends a filter: without a
// word, killed by SIGPIPE, once it has ended what it started; the file it
// saves to is whole.
TEST_F(CliTest, ReaderThatGoesAwayEndsItQuietly) {
  const std::string many = Path("many.pcap");
  WriteMany(many);
  const std::string saved = Path("saved.pcap");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::size_t read;  // bytes the reader takes before it goes
  } cases[] = {
      {"-r, gone at once", {"-r", many}, 0},
      {"-r, gone after a report", {"-r", many}, 6000},
      {"-r -w, gone after a report", {"-r", many, "-w", saved}, 6000},
      {"-r -w, gone late", {"-r", many, "-w", saved, "--crlf"}, 1200000},
      {"--connections, gone at once", {"--connections"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(saved.c_str());
    PipedCli cli(c.args, Path("stderr"));
    cli.Read(c.read);
    cli.CloseOut();
    const int status = cli.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(ReadAll(Path("stderr")), "");
    if (c.args.size() > 2 && c.args[2] == "-w") {
      CaptureFile file;
      ASSERT_FALSE(file.Open(saved).has_value());
      std::span<const std::uint8_t> frame;
      CaptureFile::Next next;
      int frames = 0;
      while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) ++frames;
      EXPECT_EQ(next, CaptureFile::Next::kEnd) << file.Error();
      EXPECT_GT(frames, 0);
    }
  }
}

// Ctrl-C ends the reading after its last report, which arrives whole; the
// counts follow on standard error and the exit status is 0, whether the
// program waited for its reader or for more of its file.
TEST_F(CliTest, InterruptEndsTheReadingAfterItsLastReport) {
  const std::string many = Path("many.pcap");
  const std::vector<Bytes> datagrams = WriteMany(many);
  const std::string head = ReadAll(many).substr(0, 24 + 2 * (16 + 1000));
  for (const bool waitsForInput : {false, true}) {
    SCOPED_TRACE(waitsForInput ? "waiting for its file" : "waiting for its reader");
    // A pipe with the file's header and two frames, kept open, for standard input.
    int input[2] = {-1, -1};
    if (waitsForInput) {
      ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
      ASSERT_EQ(write(input[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
    }
    PipedCli cli({"-r", waitsForInput ? "-" : many}, Path("stderr"), input[0]);
    if (waitsForInput) {
      // Blocked on its input once it has taken all there is.
      int unread = -1;
      for (int i = 0; i < 2000 && unread != 0; ++i) {
        ASSERT_EQ(ioctl(input[0], FIONREAD, &unread), 0);
        if (unread != 0) usleep(10000);
      }
      ASSERT_TRUE(cli.WaitUntilIn(SYS_read, 0));
    } else {
      ASSERT_TRUE(cli.WaitUntilIn(SYS_write, 1));
    }
    kill(cli.pid(), SIGINT);
    const std::string out = cli.Read();
    const int status = cli.Wait();
    for (const int fd : input) {
      if (fd >= 0) close(fd);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const int reports = test::Occurrences(out, "Packet ID: ");
    std::vector<int> numbers(static_cast<std::size_t>(reports));
    std::iota(numbers.begin(), numbers.end(), 1);
    EXPECT_EQ(out, Expected(datagrams, numbers, false, false)) << "every report whole";
    const std::string err = ReadAll(Path("stderr"));
    if (waitsForInput) {
      EXPECT_EQ(reports, 2);
      EXPECT_EQ(err, "2 datagrams read\n2 reports shown\n");
    } else {
      EXPECT_GT(reports, 0);
      EXPECT_LT(reports, 300);
      EXPECT_EQ(err, std::to_string(reports) + " datagrams read\n" + std::to_string(reports) +
                         " reports shown\n");
    }
  }
}

// A capture filter in libpcap's language chooses frames before they become
// datagrams: those it refuses take no packet number and are not saved; the
// address options then hide reports as ever. -t starts each report with its
// capture time.
TEST_F(CliTest, FilterExpressionsChooseTheFramesThatAreNumbered) {
  auto datagram = [](std::uint8_t protocol, std::uint8_t src, std::uint16_t sport, std::uint8_t dst,
                     std::uint16_t dport, std::size_t size) {
    return test::BuildDatagram({.size = size,
                                .source = {10, 0, 0, src},
                                .dest = {10, 0, 0, dst},
                                .protocol = protocol,
                                .sourcePort = sport,
                                .destPort = dport});
  };
  // Frame k (from 1) carries datagram k; frame 0 is ARP.
  const std::vector<Bytes> all = {
      datagram(6, 1, 40000, 2, 80, 60),   // 1: TCP to port 80
      datagram(17, 2, 53, 1, 40001, 48),  // 2: UDP from port 53
      datagram(1, 3, 0, 1, 0, 84),        // 3: ICMP
      datagram(6, 2, 80, 1, 40000, 100),  // 4: TCP from port 80
      datagram(17, 3, 123, 2, 123, 76),   // 5: UDP, port 123
  };
  const std::string file = Path("ports.pcap");
  {
    test::PcapWriter pcap(file, 1);
    pcap.Frame(Ethernet(Bytes(28, 1), 0x0806));
    for (const Bytes& d : all) pcap.Frame(Ethernet(d));
  }
  auto time = [](int frame) { return "2023-11-14 22:13:2" + std::to_string(frame) + ".000000"; };
  struct Case {
    std::string arguments;
    std::vector<int> frames;  // the datagrams numbered, by frame
    std::vector<int> shown;   // their packet numbers that are reported
    bool times;
  } cases[] = {
      {"tcp port 80", {1, 4}, {1, 2}, false},
      {"udp", {2, 5}, {1, 2}, false},
      {"'icmp or port 123'", {3, 5}, {1, 2}, false},
      {"host 10.0.0.3", {3, 5}, {1, 2}, false},
      {"src host 10.0.0.2 and tcp", {4}, {1}, false},
      {"ether src 02:00:00:00:00:02 and ip", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, false},
      {"not ip", {}, {}, false},
      {"-c 1 udp", {2}, {1}, false},
      {"udp --outgoing 10.0.0.3", {2, 5}, {2}, false},
      {"-- tcp", {1, 4}, {1, 2}, false},
      {"-t", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, true},
      {"-t udp", {2, 5}, {1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Cli("-r " + file + " " + c.arguments, "LANGUAGE=en TZ=UTC");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::vector<Bytes> numbered;
    std::vector<std::string> times;
    for (const int frame : c.frames) {
      numbered.push_back(all[static_cast<std::size_t>(frame - 1)]);
      if (c.times) times.push_back(time(frame));
    }
    EXPECT_EQ(result.out, Expected(numbered, c.shown, false, false, false, times));
  }

  // -w keeps the frames the filter lets through, and only those.
  const std::string saved = Path("saved.pcap");
  ASSERT_EQ(Cli("-r " + file + " -w " + saved + " tcp").status, 0);
  int linkType = 0;
  CaptureFile read;
  ASSERT_FALSE(read.Open(saved).has_value());
  std::vector<Bytes> frames;
  std::span<const std::uint8_t> frame;
  while (read.NextFrame(frame) == CaptureFile::Next::kFrame)
    frames.emplace_back(frame.begin(), frame.end());
  linkType = read.LinkType();
  EXPECT_EQ(linkType, 1);
  EXPECT_EQ(frames, (std::vector<Bytes>{Ethernet(all[0]), Ethernet(all[3])}));

  // An expression that fits the first link type of a pcapng file but not a
  // later one: the reports before it, then libpcap's reason, exit status 2.
  {
    test::PcapngWriter pcapng(Path("mixed.pcapng"));
    pcapng.Frame(pcapng.Interface(1), Ethernet(all[0]));
    pcapng.Frame(pcapng.Interface(228), all[1]);
  }
  const Result mixed = Cli("-r " + Path("mixed.pcapng") + " ether host 02:00:00:00:00:01");
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.out, Expected({all[0]}, {1}, false, false));
  EXPECT_EQ(mixed.err.rfind("tarvelin-cli: filter expression 'ether host 02:00:00:00:00:01': ", 0),
            0u)
      << mixed.err;
  EXPECT_EQ(Lines(mixed.err).size(), 1u) << mixed.err;
}

}  // namespace
}  // namespace tarvelin
