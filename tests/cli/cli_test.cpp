// tarvelin-cli -r: the output contract, the filters, -c, -w, and its errors.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/report.h"
#include "platform/capture_file.h"
#include "support/cli_run.h"
#include "support/datagram.h"
#include "support/pcap_writer.h"
#include "support/pcapng_writer.h"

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
// that the filter lets through.
std::string Expected(const std::vector<Bytes>& datagrams, const std::vector<int>& shown,
                     bool ipHeader, bool tcpHeader) {
  auto buffer = std::make_unique<ReceiveBuffer>();
  std::string out;
  ReportTexts texts;
  int number = 0;
  for (const Bytes& d : datagrams) {
    std::copy(d.begin(), d.end(), buffer->begin());
    BuildReport(*buffer, static_cast<std::uint16_t>(d.size()), ++number, texts);
    if (std::find(shown.begin(), shown.end(), number) == shown.end()) continue;
    if (ipHeader) out += texts.FIPHeaderText;
    if (tcpHeader) out += texts.FTCPHeaderText;
    out += texts.FPacketText;
  }
  return out;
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

TEST_F(Conversation, PrintsExactlyTheReportsTheOptionsAndFilterAsk) {
  struct Case {
    const char* options;
    std::vector<int> shown;
    bool ipHeader, tcpHeader;
  } cases[] = {
      {"", {1, 2, 3, 4}, false, false},
      {"--ip-header", {1, 2, 3, 4}, true, false},
      {"--tcp-header --ip-header", {1, 2, 3, 4}, true, true},
      {"--tcp-header", {1, 2, 3, 4}, false, true},
      {"--outgoing 10.0.0.1", {1, 3}, false, false},
      {"--outgoing ' 10.0.0.1 '", {1, 3}, false, false},
      {"--outgoing 10.0.0.01", {}, false, false},
      {"--from 10.0.0.1 --to 10.0.0.2", {1}, false, false},
      {"--to 10.0.0.1 --from 10.0.0.2", {2}, false, false},
      {"--between 10.0.0.2 10.0.0.1", {1, 2}, false, false},
      {"--between 10.0.0.1 10.0.0.3 --ip-header", {3, 4}, true, false},
      {"-c 2", {1, 2}, false, false},
      {"-c 1 --outgoing 10.0.0.3", {4}, false, false},
      {"-c 100", {1, 2, 3, 4}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Result result = Cli(std::string(c.options) + " -r " + File());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Expected(datagrams_, c.shown, c.ipHeader, c.tcpHeader));
  }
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
  EXPECT_NE(result.out.find("windows            : 32639\r\n"), std::string::npos);
  EXPECT_NE(result.out.find("Packet size: 30    bytes type: TCP\r\n"), std::string::npos);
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
            "tarvelin-cli: " + Path("arp.pcap") + ": the file holds no IPv4 datagram\n");
}

TEST_F(CliTest, RefusesBadCommandLinesWithUsageStatus) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"", "say what to read"},
      {"-x", "unknown option -x"},
      {"--ip-headers -r f", "unknown option --ip-headers"},
      {"-r", "option -r needs a capture file name"},
      {"-r a b", "unexpected argument 'b'"},
      {"-r a -r b", "option -r is given twice"},
      {"-r a -i", "cannot be combined"},
      {"-r a --connections", "cannot be combined"},
      {"-r a -c", "option -c needs a number"},
      {"-r a -c 0", "greater than 0"},
      {"-r a -c -3", "greater than 0"},
      {"-r a -c 12x", "greater than 0"},
      {"--connections -w log", "-w is used with -i or -r only"},
      {"-r a -B 4096", "-B is used with -i only"},
      {"-i lo -B", "option -B needs a size in KiB"},
      {"-i lo -B 1023", "from 1024 to 1048576, not '1023'"},
      {"-i lo -B 1048577", "not '1048577'"},
      {"-i lo -B 64M", "not '64M'"},
      {"-r a --spool 16", "--spool is used with -i only"},
      {"-i lo --spool", "option --spool needs a size in MiB"},
      {"-i lo --spool -1", "from 0 to 1048576, not '-1'"},
      {"-i lo --spool 1048577", "not '1048577'"},
      {"-i lo --spool 1G", "not '1G'"},
      {"-r a --from 10.0.0.1", "--from needs --to"},
      {"-r a --to 10.0.0.1", "--to needs --from"},
      {"-r a --between 10.0.0.1", "--between needs two addresses"},
      {"-r a --outgoing 10.0.0.1 --between 1 2", "--between cannot be combined with --outgoing"},
      {"-r a --from 1 --to 2 --outgoing 3", "--outgoing cannot be combined with --from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Cli(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--help"), std::string::npos);
  }
}

TEST_F(CliTest, HelpGoesToStandardOutput) {
  const Result result = Cli("--help");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Usage: tarvelin-cli -r FILE"), std::string::npos);
  EXPECT_EQ(result.err, "");
}

// tarvelin-cli chooses its language as the windows do: Russian for Russian and
// for the C locale, English for the rest; usage and messages alike.
TEST_F(CliTest, SpeaksTheLanguageOfTheEnvironment) {
  const std::string russianHint = "Подробнее: 'tarvelin-cli --help'.\n";
  const std::string englishHint = "Try 'tarvelin-cli --help' for more information.\n";
  struct Case {
    std::string language;
    std::string usage;     // the first words of --help
    std::string noName;    // -r without a name
    std::string badCount;  // -c 0
    std::string hint;
  } cases[] = {
      {"LANG=C.UTF-8", "Использование: tarvelin-cli -r ФАЙЛ",
       "параметр -r требует имя файла захвата",
       "параметр -c требует целое число больше 0, а не '0'", russianHint},
      {"LANG=ru_RU.UTF-8", "Использование: tarvelin-cli -r ФАЙЛ",
       "параметр -r требует имя файла захвата",
       "параметр -c требует целое число больше 0, а не '0'", russianHint},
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

TEST_F(CliTest, FileErrorsNameTheFileAndTheFault) {
  WriteBytes(Path("notes.txt"), "these are not packets\n");
  WriteBytes(Path("empty.pcap"), "");
  test::PcapWriter(Path("wifi.pcap"), 105).Frame(Bytes(40, 0));
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"-r " + Path("missing.pcap"),
       "cannot open " + Path("missing.pcap") + ": No such file or directory"},
      {"-r " + Path("notes.txt"), Path("notes.txt") + ": not a pcap or pcapng capture file"},
      {"-r " + Path("empty.pcap"), Path("empty.pcap") + ": not a capture file"},
      {"-r " + dir_, dir_ + ": "},
      {"-r " + Path("wifi.pcap"), Path("wifi.pcap") + ": unsupported link type 105 (IEEE802_11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Cli(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("tarvelin-cli: " + c.message, 0), 0u) << result.err;
    EXPECT_EQ(result.err.back(), '\n');
  }
}

TEST_F(CliTest, TruncatedFileGivesTheReportsReadThenTheError) {
  const std::vector<Bytes> datagrams = {Datagram(17, 1, 2, 100), Datagram(17, 2, 1, 200)};
  {
    test::PcapWriter pcap(Path("whole.pcap"), 101);
    for (const Bytes& d : datagrams) pcap.Frame(d);
    pcap.Frame(Datagram(17, 1, 2, 300));
  }
  std::ifstream in(Path("whole.pcap"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteBytes(Path("cut.pcap"), bytes.substr(0, bytes.size() - 150));

  const Result result = Cli("-r " + Path("cut.pcap"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, Expected(datagrams, {1, 2}, false, false));
  EXPECT_NE(result.err.find("cut.pcap: the capture file is cut short"), std::string::npos)
      << result.err;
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
// its own interface's, from a named file and from a file on standard input;
// a pipe cannot be read again from its start, which is told.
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
  const test::Run piped = test::RunCommand("cat " + file + " | " + TARVELIN_CLI_PATH + " -r - 2>" +
                                           test::Quoted(Path("stderr")));
  std::ifstream in(Path("stderr"));
  const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.output, Expected({datagrams[0]}, {1}, false, false)) << "read before the refusal";
  EXPECT_EQ(err.rfind("tarvelin-cli: -: its interfaces differ in link type (", 0), 0u) << err;
  EXPECT_NE(err.find("read from a file, not from a pipe\n"), std::string::npos) << err;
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

}  // namespace
}  // namespace tarvelin
