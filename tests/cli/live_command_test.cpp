// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-cli -i on the loopback interface. Needs root; skipped elsewhere.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "capture/capture_file.h"
#include "core/report.h"
#include "platform/system_error.h"
#include "support/background_program.h"
#include "support/netns.h"
#include "support/occurrences.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Addresses of their own on the loopback network, so that other loopback
// traffic does not disturb the counts.
constexpr const char* kFrom = "127.77.0.1";
constexpr const char* kTo = "127.77.0.2";
constexpr std::uint16_t kPort = 47019;

using test::Occurrences;

// tarvelin-cli running in the background with its output in files, or its
// standard output on `outFd` when one is given.
class Cli : public testing::BackgroundProgram {
 public:
  Cli(const fs::path& dir, std::vector<std::string> args, bool asNobody = false, int outFd = -1)
      : BackgroundProgram(TARVELIN_CLI_PATH, std::move(args), dir, asNobody, outFd) {}
};

class LiveCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "live capture needs root (CI runs it as root)";
    // tarvelin-cli in English, whose messages are read below.
    setenv("LANGUAGE", "en", 1);
    dir_ = fs::temp_directory_path() / ("tarvelin-live-cli-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    sender_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, kFrom, &from.sin_addr);
    ASSERT_EQ(bind(sender_, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    // Someone listens, so no port unreachable replies; big datagrams are cut
    // into fragments rather than refused.
    receiver_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    inet_pton(AF_INET, kTo, &to.sin_addr);
    ASSERT_EQ(bind(receiver_, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const int big = 16 << 20;
    setsockopt(receiver_, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  }
  void TearDown() override {
    for (const int fd : listeners_) close(fd);
    if (sender_ >= 0) close(sender_);
    if (receiver_ >= 0) close(receiver_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Sends one UDP datagram from kFrom to kTo with `size` payload bytes.
  bool Send(std::size_t size, std::uint16_t port = kPort) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, kTo, &to.sin_addr);
    const std::string payload(size, 'x');
    return sendto(sender_, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(size);
  }

  // Sends a datagram every 20 ms until `done` holds (at most 10 s).
  template <typename Done>
  bool SendUntil(Done done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      Send(64);
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }

  // Waits (at most 10 s) until the capture says it is ready.
  static bool WaitReady(testing::BackgroundProgram& cli) {
    for (int i = 0; i < 1000; ++i) {
      if (cli.Err().find("capturing on lo, buffer ") != std::string::npos) return true;
      if (cli.Exited()) return false;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Sends the marker, a datagram of a size that no other has here, and waits
  // (at most `limit`) until its report is the last of standard output:
  // reports come in order, so every datagram sent before it is in.
  bool SendMarkerAndWait(Cli& cli, std::chrono::seconds limit = 10s) {
    return Send(kMarkerPayload) && WaitForMarker(cli, limit);
  }
  // Waits (at most `limit`) until the report of a marker is the last of
  // standard output.
  static bool WaitForMarker(Cli& cli, std::chrono::seconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !cli.Exited()) {
      const auto sizes = Sizes(cli.Out());
      if (!sizes.empty() && sizes.back() == kMarkerSize) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  static constexpr int kMarkerPayload = 7;
  static constexpr int kMarkerSize = kMarkerPayload + 28;

  // A program to look for by its name: a copy of python under `name` running
  // `script`, its standard input written through the pipe returned. Its
  // sockets stay open until that closes; no other program started here
  // holds it open ("e": close on exec).
  using Pipe = std::unique_ptr<FILE, int (*)(FILE*)>;
  Pipe StartNamedPython(const std::string& name, const std::string& script) {
    const fs::path python = "/usr/bin/python3";
    fs::copy_file(fs::canonical(python), dir_ / name);
    const fs::path file = dir_ / (name + ".py");
    std::ofstream(file) << script;
    return Pipe(popen(((dir_ / name).string() + " " + file.string()).c_str(), "we"), pclose);
  }
  // The python lines that write the process id into `file`, which appears
  // whole (written beside it, then renamed).
  static std::string TellPid(const std::string& file) {
    return "open('" + file + ".new', 'w').write(str(os.getpid())); os.rename('" + file +
           ".new', '" + file + "')\n";
  }
  // Waits (at most 10 s) until `file` is there.
  static bool WaitForFile(const fs::path& file) {
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
    return fs::exists(file);
  }
  static bool WriteLine(const Pipe& pipe, const std::string& line) {
    return std::fputs((line + "\n").c_str(), pipe.get()) >= 0 && std::fflush(pipe.get()) == 0;
  }

  // Whether a signal sent to `pid` has been taken (is no longer pending).
  static bool SignalTaken(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
        const unsigned long long pending = std::stoull(line.substr(7), nullptr, 16);
        if (pending & (1ull << (signal - 1))) return false;
      }
    }
    return true;
  }

  // The "Packet size" of each report in `out`, in order.
  static std::vector<int> Sizes(const std::string& out) {
    std::vector<int> sizes;
    const std::string label = "Packet size: ";
    for (auto at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) {
      sizes.push_back(std::atoi(out.c_str() + at + label.size()));
    }
    return sizes;
  }

  // The count on the summary's line that ends with `label`, or -1.
  static long SummaryCount(const std::string& err, const std::string& label) {
    const auto at = err.find(label + "\n");
    if (at == std::string::npos) return -1;
    const auto line = err.rfind('\n', at);
    return std::strtol(err.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 10);
  }

  // The frames of a saved capture that carry datagrams from kFrom to kTo.
  static int SavedDatagrams(const fs::path& file, int* frames) {
    CaptureFile capture;
    if (capture.Open(file.string())) return -1;
    std::span<const std::uint8_t> frame;
    int ours = 0;
    *frames = 0;
    while (capture.NextFrame(frame) == CaptureFile::Next::kFrame) ++*frames;
    capture.Close();
    CaptureFileSource source(file.string());
    if (source.Open("")) return -1;
    auto held = std::make_unique<ReceiveBuffer>();
    ReceiveBuffer& buffer = *held;
    for (int n; (n = source.Receive(buffer)) != DatagramSource::kEndOfSource;) {
      if (n >= 20 && buffer[12] == 127 && buffer[13] == 77 && buffer[15] == 1 &&
          buffer[16] == 127 && buffer[17] == 77 && buffer[19] == 2) {
        ++ours;
      }
    }
    return ours;
  }

  fs::path dir_;
  int sender_ = -1;
  int receiver_ = -1;
  std::vector<int> listeners_;  // sockets a test made in a namespace of its own
};

// -c N stops after N shown reports; -w keeps the frames in a file other tools read.
TEST_F(LiveCommand, CountFilterAndSave) {
  const auto saved = dir_ / "saved.pcap";
  Cli cli(dir_, {"-i", "lo", "-c", "3", "--from", kFrom, "--to", kTo, "-w", saved.string()});
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(64));
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  const auto out = cli.Out();
  EXPECT_EQ(Occurrences(out, "Packet ID: "), 3) << out;
  EXPECT_EQ(Occurrences(out, "Destination IP :      127.77.0.2: 47019\n"), 3);
  EXPECT_NE(cli.Err().find(" datagrams captured\n"), std::string::npos) << cli.Err();
  int frames = 0;
  EXPECT_EQ(SavedDatagrams(saved, &frames), 3);
}

// -w on a file that takes nothing: told once, with the reason, and exit 1;
// whether more frames come than the file's buffer holds, a few, or none: what
// was saved is written out within a second, so the refusal ends the capture.
TEST_F(LiveCommand, FailedSaveIsToldAndFails) {
  for (const int datagrams : {100, 2, 0}) {
    SCOPED_TRACE(datagrams);
    Cli cli(dir_, {"-i", "lo", "--between", kFrom, kTo, "-w", "/dev/full"});
    ASSERT_TRUE(WaitReady(cli)) << cli.Err();
    for (int i = 0; i < datagrams && !cli.Exited(); ++i) ASSERT_TRUE(Send(1400));
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();
    const std::string told = "tarvelin-cli: /dev/full: " + SystemErrorDescription(ENOSPC) + "\n";
    EXPECT_EQ(Occurrences(cli.Err(), told), 1) << cli.Err();
  }
}

// The frames saved with -w reach the file while the capture runs, at the
// latest a second after they came.
TEST_F(LiveCommand, SavedFramesAreWrittenOutWhileCapturing) {
  const auto saved = dir_ / "saved.pcap";
  Cli cli(dir_, {"-i", "lo", "--between", kFrom, kTo, "-w", saved.string()});
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(64));
  ASSERT_TRUE(SendMarkerAndWait(cli)) << cli.Err();
  int frames = 0;
  int ours = 0;
  for (int i = 0; i < 1000 && ours < 4 && !cli.Exited(); ++i) {
    ours = SavedDatagrams(saved, &frames);
    if (ours < 4) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(ours, 4);
  EXPECT_FALSE(cli.Exited()) << cli.Err();
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
}

// Ctrl-C or SIGTERM while standard output waits for a reader that takes
// nothing: the capture ends all the same, with its helper, its summary
// counting the reports not written, and exit status 0.
TEST_F(LiveCommand, InterruptWhileTheReaderTakesNothing) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Cli cli(dir_, {"-i", "lo", "-B", "1024", "--spool", "0", "--between", kFrom, kTo}, false,
            fds[1]);
    close(fds[1]);
    ASSERT_TRUE(WaitReady(cli)) << cli.Err();
    const pid_t helper = cli.Child("tarvelin-captur");
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(SendUntil([&] { return cli.Writing() || cli.Exited(); })) << cli.Err();
    ASSERT_FALSE(cli.Exited()) << cli.Err();
    cli.Signal(signal);
    const int status = cli.Wait();
    close(fds[0]);
    ASSERT_EQ(status, 0) << cli.Err();
    const std::string err = cli.Err();
    EXPECT_GT(SummaryCount(err, " reports shown"), 0) << err;
    EXPECT_GT(SummaryCount(err, " reports not written"), 0) << err;
    EXPECT_NE(err.find(" datagrams dropped by kernel\n"), std::string::npos) << err;
    EXPECT_EQ(kill(helper, 0), -1) << "the helper still runs";
  }
}

// SIGUSR1 tells the counts so far, as the summary does, and the capture goes on.
TEST_F(LiveCommand, CountsOnSigusr1) {
  Cli cli(dir_, {"-i", "lo", "--between", kFrom, kTo});
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(64));
  ASSERT_TRUE(SendMarkerAndWait(cli)) << cli.Err();
  cli.Signal(SIGUSR1);
  for (int i = 0;
       i < 1000 && SummaryCount(cli.Err(), " datagrams dropped by spool") < 0 && !cli.Exited();
       ++i) {
    std::this_thread::sleep_for(10ms);
  }
  const std::string counts = cli.Err();
  EXPECT_EQ(SummaryCount(counts, " reports shown"), 4) << counts;
  EXPECT_NE(counts.find(" datagrams received by filter\n"), std::string::npos) << counts;
  EXPECT_NE(counts.find(" datagrams dropped by spool\n"), std::string::npos) << counts;
  // It goes on.
  ASSERT_TRUE(SendMarkerAndWait(cli)) << cli.Err();
  cli.Signal(SIGINT);
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const std::string err = cli.Err();
  EXPECT_EQ(Occurrences(err, " reports shown\n"), 2) << err;
  EXPECT_EQ(SummaryCount(err.substr(counts.size()), " reports shown"), 5) << err;
}

// Ctrl-C ends the capture cleanly: every captured frame is in the file, and
// the counts are told on standard error.
TEST_F(LiveCommand, InterruptEndsCleanly) {
  const auto saved = dir_ / "saved.pcap";
  Cli cli(dir_, {"-i", kFrom, "-w", saved.string(), "--between", kFrom, kTo});
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Send(64));
  ASSERT_TRUE(SendMarkerAndWait(cli)) << cli.Err();
  EXPECT_EQ(Occurrences(cli.Out(), "Packet ID: "), 6);
  cli.Signal(SIGINT);
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const auto err = cli.Err();
  const auto line = err.rfind('\n', err.find(" datagrams captured\n"));
  const long captured =
      std::strtol(err.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 10);
  EXPECT_NE(err.find(" datagrams captured\n"), std::string::npos) << err;
  EXPECT_NE(err.find(" datagrams dropped by kernel\n"), std::string::npos) << err;
  int frames = 0;
  const int ours = SavedDatagrams(saved, &frames);
  EXPECT_EQ(frames, captured) << err;
  EXPECT_EQ(ours, 6);
}

// Ctrl-C while the output waits for a slow reader: the waiting write goes on,
// the capture ends, and every report counted as shown reaches the reader.
TEST_F(LiveCommand, InterruptWhileTheOutputWaitsForTheReader) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // A pipe already full, so that the first write of reports has to wait.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::size_t filler = 0;
  for (char block[4096] = {}; write(fds[1], block, sizeof block) > 0;) filler += sizeof block;
  while (write(fds[1], "f", 1) == 1) ++filler;
  fcntl(fds[1], F_SETFL, 0);

  Cli cli(dir_, {"-i", "lo", "--between", kFrom, kTo}, false, fds[1]);
  close(fds[1]);
  ASSERT_TRUE(SendUntil([&] { return cli.Writing() || cli.Exited(); })) << cli.Err();
  ASSERT_FALSE(cli.Exited()) << cli.Err();
  cli.Signal(SIGINT);
  for (int i = 0; i < 1000 && !SignalTaken(cli.pid(), SIGINT); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(SignalTaken(cli.pid(), SIGINT));

  // A slow reader: small reads with pauses, up to 20 s.
  std::string out;
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  const auto end = std::chrono::steady_clock::now() + 20s;
  for (char chunk[512]; std::chrono::steady_clock::now() < end;) {
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got == 0) break;
    if (got > 0) out.append(chunk, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(1ms);
  }
  close(fds[0]);
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const auto err = cli.Err();
  EXPECT_EQ(err.find("Interrupted system call"), std::string::npos) << err;
  ASSERT_GE(out.size(), filler);
  const std::string reports = out.substr(filler);
  const auto shownAt = err.find(" reports shown\n");
  ASSERT_NE(shownAt, std::string::npos) << err;
  const long shown = std::strtol(err.c_str() + err.rfind('\n', shownAt) + 1, nullptr, 10);
  EXPECT_GT(shown, 0) << err;
  EXPECT_EQ(Occurrences(reports, "Packet ID: "), shown) << err;
  EXPECT_TRUE(reports.ends_with("\n\n")) << "the last report is whole";
}

// Every datagram once, whole and in order, from the first one after the
// capture is ready to one of the largest size, on lo by name and by a 127.x
// address; nothing lost.
TEST_F(LiveCommand, EveryDatagramOnceWholeAndInOrder) {
  for (const char* target : {"lo", kFrom}) {
    SCOPED_TRACE(target);
    Cli cli(dir_, {"-i", target, "--from", kFrom, "--to", kTo});
    ASSERT_TRUE(WaitReady(cli)) << cli.Err();
    std::vector<int> sent;
    for (const int payload : {40, 65507, 1, 1472, 9000, 65506, 300}) {
      ASSERT_TRUE(Send(payload));
      sent.push_back(payload + 28);
    }
    ASSERT_TRUE(SendMarkerAndWait(cli)) << cli.Err();
    sent.push_back(kMarkerSize);
    cli.Signal(SIGINT);
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    const auto out = cli.Out();
    EXPECT_EQ(Sizes(out), sent);
    // The dumps of the two largest reach their last bytes: 4095 lines of 16 bytes and one more.
    EXPECT_EQ(Occurrences(out, "\n040950 "), 2);
    EXPECT_EQ(Occurrences(out, "\n040960 "), 0);
    EXPECT_NE(cli.Err().find("\n0 datagrams dropped by kernel\n0 datagrams dropped by spool\n"),
              std::string::npos)
        << cli.Err();
  }
}

// A burst of 50,000 small datagrams sent at once: the kernel keeps what the
// reader has not taken yet, and every one is reported.
TEST_F(LiveCommand, BurstIsReportedWhole) {
  constexpr int kBurst = 50000;
  Cli cli(dir_, {"-i", "lo", "--from", kFrom, "--to", kTo});
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(Send(64));
  ASSERT_TRUE(SendMarkerAndWait(cli, 60s)) << cli.Err();
  cli.Signal(SIGINT);
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const auto err = cli.Err();
  EXPECT_NE(err.find("\n" + std::to_string(kBurst + 1) + " reports shown\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\n0 datagrams dropped by kernel\n"), std::string::npos) << err;
}

// A user who may not run the helper (nobody, and the build tree's helper is
// its owner's alone): one line names the helper by its real path with the
// system's description of EACCES, one more says what would help for that
// helper: not the group of an installed one, which would change nothing, but
// the right for a build of one's own; no report on standard output, a failing
// exit status. (The installed helper's hint, the group, is checked where the
// package is installed.)
TEST_F(LiveCommand, MayNotRunTheHelper) {
  Cli cli(dir_, {"-i", "lo"}, /*asNobody=*/true);
  const int status = cli.Wait();
  EXPECT_NE(status, 0);
  EXPECT_NE(status, 120) << "could not become nobody";
  const std::string helper =
      fs::canonical(fs::path(TARVELIN_CLI_PATH).parent_path() / "tarvelin-capture").string();
  EXPECT_EQ(cli.Err(), "tarvelin-cli: " + helper + ": " + SystemErrorDescription(EACCES) +
                           "\ntarvelin-cli: only its owner, root, may run " + helper +
                           "; a build of your own gets the right to capture with: sudo setcap "
                           "cap_net_raw=ep BUILD-FOLDER/src/capture_helper/tarvelin-capture\n");
  EXPECT_EQ(cli.Out(), "");
}

// A capture that cannot start says why in one line that starts with the
// program's name, with the system's description, and fails.
TEST_F(LiveCommand, SetUpFailuresAreOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-i", "tvl-nosuch0"},
       "tarvelin-cli: there is no interface named 'tvl-nosuch0' (" +
           SystemErrorDescription(ENODEV) + ")\n"},
      {{"-i", "192.0.2.77"},
       "tarvelin-cli: no interface carries the address '192.0.2.77' (" +
           SystemErrorDescription(EADDRNOTAVAIL) + ")\n"},
      {{"-i", "lo", "-w", dir_.string()},
       "tarvelin-cli: " + dir_.string() + ": " + SystemErrorDescription(EISDIR) + "\n"},
      {{"-i", "lo", "tcp portt 80"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Cli cli(dir_, c.args);
    const int status = cli.Wait();
    EXPECT_EQ(cli.Out(), "");
    if (c.err.empty()) {  // a bad expression, refused before the capture starts
      EXPECT_EQ(status, 2);
      EXPECT_EQ(cli.Err().rfind("tarvelin-cli: filter expression 'tcp portt 80': ", 0), 0u)
          << cli.Err();
      EXPECT_EQ(Occurrences(cli.Err(), "\n"), 1) << cli.Err();
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(cli.Err(), c.err);
    }
  }
}

// What the helper refuses is told once, after the helper's path alone, in the
// user's language, with the name's control bytes escaped.
TEST_F(LiveCommand, HelperRefusalIsToldOnceInTheUsersLanguage) {
  const std::string helper =
      fs::canonical(fs::path(TARVELIN_CLI_PATH).parent_path() / "tarvelin-capture").string();
  struct Case {
    const char* language;
    std::string name;
    std::string err;
  } cases[] = {
      {"en", "a b", "'a b' cannot be an interface name"},
      {"ru", "a b", "'a b' не может быть именем интерфейса"},
      {"en", "e\x1b[31m red", "'e\\x1b[31m red' cannot be an interface name"},
      {"en", "two\nlines", "'two\\x0alines' cannot be an interface name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    setenv("LANGUAGE", c.language, 1);
    Cli cli(dir_, {"-i", c.name});
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Err(), "tarvelin-cli: " + helper + ": " + c.err + "\n");
    EXPECT_EQ(cli.Out(), "");
  }
  setenv("LANGUAGE", "en", 1);
}

// --process: every report names the program of its datagram. A copy of
// python under a name of its own opens a UDP socket and a TCP connection on
// loopback, then (once the capture runs) sends UDP datagrams and data over
// the connection; each of its datagrams is reported with that name and its
// process id, and the marker, sent by this test, with this test's. The
// pcapng file saved meanwhile (-w) gives the same programs when read again.
TEST_F(LiveCommand, ProcessNamesTheProgramOfEachDatagram) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string name = "tvl-py-" + std::to_string(getpid());
  const fs::path ready = dir_ / "ready";
  const fs::path sent = dir_ / "sent";
  const std::string script =
      "import os, socket, sys\n"
      "u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
      "u.bind(('127.77.0.1', 0))\n"
      "l = socket.socket(); l.bind(('127.77.0.2', 0)); l.listen(1)\n"
      "c = socket.socket(); c.bind(('127.77.0.1', 0)); c.connect(l.getsockname())\n"
      "s, _ = l.accept()\n" +
      TellPid(ready.string()) +
      "sys.stdin.readline()\n"
      "for i in range(5): u.sendto(b'u' * (100 + i), ('127.77.0.2', " +
      std::to_string(kPort) +
      "))\n"
      "c.sendall(b't' * 300); s.recv(1000)\n" +
      TellPid(sent.string()) + "sys.stdin.read()\n";
  const Pipe sender = StartNamedPython(name, script);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(WaitForFile(ready)) << "the sender did not start";
  const std::string saved = (dir_ / "saved.pcapng").string();
  Cli cli(dir_, {"-i", "lo", "--process", "-w", saved, "--from", kFrom, "--to", kTo, "udp or tcp"});
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  ASSERT_TRUE(WriteLine(sender, "go"));
  ASSERT_TRUE(WaitForFile(sent)) << "the sender did not send";
  std::string pid;
  std::ifstream(sent) >> pid;
  const bool markerSeen = SendMarkerAndWait(cli);
  cli.Signal(SIGINT);
  const int status = cli.Wait();
  ASSERT_TRUE(markerSeen) << cli.Err();
  ASSERT_EQ(status, 0) << cli.Err();

  const std::string out = cli.Out();
  const std::string theirs = "Process        : " + name + " (" + pid + ")\n";
  const std::string mine =
      "Process        : " + fs::read_symlink("/proc/self/exe").filename().string() + " (" +
      std::to_string(getpid()) + ")\n";
  // Report by report: what it is and the process it names.
  int udp = 0;
  int tcp = 0;
  int marker = 0;
  for (std::size_t at = out.find("Packet ID: "); at != std::string::npos;) {
    const std::size_t next = out.find("Packet ID: ", at + 1);
    const std::string report = out.substr(at, next == std::string::npos ? next : next - at);
    SCOPED_TRACE(report);
    const bool isUdp = report.find("type: UDP") != std::string::npos;
    if (isUdp && Sizes(report).at(0) == kMarkerSize) {
      ++marker;
      EXPECT_NE(report.find(mine), std::string::npos);
    } else {
      ++(isUdp ? udp : tcp);
      EXPECT_NE(report.find(theirs), std::string::npos);
    }
    at = next;
  }
  EXPECT_EQ(udp, 5);
  EXPECT_EQ(marker, 1);
  EXPECT_GE(tcp, 1) << "the data";

  Cli read(dir_, {"-r", saved, "--process", "--from", kFrom, "--to", kTo});
  ASSERT_EQ(read.Wait(), 0) << read.Err();
  auto processLines = [](const std::string& reports) {
    std::vector<std::string> lines;
    for (std::size_t at = reports.find("Process        : "); at != std::string::npos;
         at = reports.find("Process        : ", at + 1)) {
      lines.push_back(reports.substr(at, reports.find('\n', at) - at));
    }
    return lines;
  };
  EXPECT_EQ(processLines(read.Out()), processLines(out));
  EXPECT_EQ(processLines(read.Out()).size(), static_cast<std::size_t>(udp + tcp + marker));
}

// --pid and --pname: two programs of their own names send UDP datagrams from
// kFrom to kTo, in turns; one capture chooses the first by its process id,
// another the second by its name, and each prints exactly the reports of
// its program's datagrams, the program's marker last, without a Process line.
TEST_F(LiveCommand, PidAndProgramNameChooseTheDatagramsOfOneProgram) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  // Each line it reads, "N SIZE", has it send N datagrams of SIZE bytes of
  // payload, then write its process id into a file named for the line.
  auto script = [this](const std::string& name) {
    return "import os, socket, sys\n"
           "u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
           "u.bind(('127.77.0.1', 0))\n"
           "step = 0\n"
           "for line in iter(sys.stdin.readline, ''):\n"
           "  n, size = map(int, line.split())\n"
           "  for i in range(n): u.sendto(b'p' * size, ('127.77.0.2', " +
           std::to_string(kPort) +
           "))\n"
           "  step += 1\n"
           "  f = '" +
           (dir_ / name).string() + "-' + str(step)\n" +
           "  open(f + '.new', 'w').write(str(os.getpid())); os.rename(f + '.new', f)\n";
  };
  const std::string first = "tvl-first-" + std::to_string(getpid());
  const std::string second = "tvl-second-" + std::to_string(getpid());
  const Pipe firstSender = StartNamedPython(first, script(first));
  const Pipe secondSender = StartNamedPython(second, script(second));
  ASSERT_NE(firstSender, nullptr);
  ASSERT_NE(secondSender, nullptr);
  // Their first step sends nothing: it tells their process ids.
  int step[2] = {0, 0};
  auto run = [&](int which, int count, int size) {
    const std::string& name = which == 0 ? first : second;
    if (!WriteLine(which == 0 ? firstSender : secondSender,
                   std::to_string(count) + " " + std::to_string(size))) {
      return false;
    }
    return WaitForFile(dir_ / (name + "-" + std::to_string(++step[which])));
  };
  ASSERT_TRUE(run(0, 0, 0) && run(1, 0, 0)) << "the senders did not start";
  std::string firstPid;
  std::ifstream(dir_ / (first + "-1")) >> firstPid;

  const std::vector<std::string> addresses = {"--from", kFrom, "--to", kTo, "udp"};
  std::vector<std::string> byPid = {"-i", "lo", "--pid", firstPid};
  std::vector<std::string> byName = {"-i", "lo", "--pname", second};
  byPid.insert(byPid.end(), addresses.begin(), addresses.end());
  byName.insert(byName.end(), addresses.begin(), addresses.end());
  fs::create_directories(dir_ / "pid");
  fs::create_directories(dir_ / "name");
  Cli pidCli(dir_ / "pid", byPid);
  Cli nameCli(dir_ / "name", byName);
  ASSERT_TRUE(WaitReady(pidCli)) << pidCli.Err();
  ASSERT_TRUE(WaitReady(nameCli)) << nameCli.Err();
  // First 3, second 4, first 2 more, this test 1; then each its marker.
  ASSERT_TRUE(run(0, 3, 100));
  ASSERT_TRUE(run(1, 4, 101));
  ASSERT_TRUE(run(0, 2, 102));
  ASSERT_TRUE(Send(103));
  ASSERT_TRUE(run(0, 1, kMarkerPayload));
  ASSERT_TRUE(run(1, 1, kMarkerPayload));
  const bool pidMarker = WaitForMarker(pidCli);
  const bool nameMarker = WaitForMarker(nameCli);
  pidCli.Signal(SIGINT);
  nameCli.Signal(SIGINT);
  ASSERT_EQ(pidCli.Wait(), 0) << pidCli.Err();
  ASSERT_EQ(nameCli.Wait(), 0) << nameCli.Err();
  ASSERT_TRUE(pidMarker) << pidCli.Out();
  ASSERT_TRUE(nameMarker) << nameCli.Out();

  EXPECT_EQ(Sizes(pidCli.Out()), (std::vector<int>{128, 128, 128, 130, 130, kMarkerSize}));
  EXPECT_EQ(Sizes(nameCli.Out()), (std::vector<int>{129, 129, 129, 129, kMarkerSize}));
  EXPECT_EQ(SummaryCount(pidCli.Err(), " reports shown"), 6) << pidCli.Err();
  EXPECT_EQ(SummaryCount(nameCli.Err(), " reports shown"), 5) << nameCli.Err();
  // Each numbers every datagram it captured, shown or not.
  for (Cli* cli : {&pidCli, &nameCli}) {
    EXPECT_GE(SummaryCount(cli->Err(), " datagrams captured"), 12) << cli->Err();
    EXPECT_EQ(Occurrences(cli->Out(), "Process        : "), 0);
  }
}

// A reader that goes away ends the capture as it ends a filter program:
// the helper ended, no word on standard error after the readiness line, and
// killed by SIGPIPE.
TEST_F(LiveCommand, ReaderThatGoesAwayEndsTheCapture) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Cli cli(dir_, {"-i", "lo", "--between", kFrom, kTo}, false, fds[1]);
  close(fds[1]);
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  const pid_t helper = cli.Child("tarvelin-captur");
  ASSERT_GT(helper, 0);
  // The first report arrives, then the reader goes.
  ASSERT_TRUE(Send(64));
  char first[16];
  ASSERT_EQ(read(fds[0], first, sizeof first), static_cast<ssize_t>(sizeof first));
  close(fds[0]);
  ASSERT_TRUE(SendUntil([&] { return cli.Exited(); })) << cli.Err();
  EXPECT_EQ(cli.TermSignal(), SIGPIPE);
  // The readiness line alone (it goes on to name the spool's place).
  const std::string err = cli.Err();
  EXPECT_EQ(err.rfind("tarvelin-cli: capturing on lo, buffer 65536 KiB, spool ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(kill(helper, 0), -1) << "the helper still runs";
  EXPECT_EQ(errno, ESRCH);
}

// A capture filter in libpcap's language, applied to each frame the helper
// sends: the frames it refuses take no packet number and are not saved; -t
// starts each report with its capture time.
TEST_F(LiveCommand, CaptureFilterChoosesTheFrames) {
  const auto saved = dir_ / "saved.pcap";
  const std::string expression =
      "udp and src host " + std::string(kFrom) + " and dst port " + std::to_string(kPort);
  Cli cli(dir_, {"-i", "lo", "-t", "-w", saved.string(), "--", expression});
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Send(64));
    ASSERT_TRUE(Send(64, kPort + 1));  // refused: another port
  }
  ASSERT_TRUE(SendMarkerAndWait(cli)) << cli.Err();
  cli.Signal(SIGINT);
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const std::string out = cli.Out();
  EXPECT_EQ(Sizes(out), (std::vector<int>{92, 92, 92, 92, 92, kMarkerSize}));
  for (int id = 1; id <= 6; ++id) {
    EXPECT_EQ(Occurrences(out, "Packet ID: " + std::to_string(id) + " "), 1) << out;
  }
  // Each report starts with its time: a line "YYYY-MM-DD HH:MM:SS.ffffff".
  int times = 0;
  for (std::size_t at = out.find("\n====="); at != std::string::npos;
       at = out.find("\n=====", at + 1)) {
    const std::size_t start = out.rfind('\n', at - 1) + 1;
    const std::string line = out.substr(start, at - start);
    times += line.size() == 26 && line[4] == '-' && line[10] == ' ' && line[19] == '.';
  }
  EXPECT_EQ(times, 6) << out;
  int frames = 0;
  EXPECT_EQ(SavedDatagrams(saved, &frames), 6);
  EXPECT_EQ(frames, 6);
}

// The capture filter runs in the kernel: of 1,000 datagrams it refuses and 5
// it lets through, the 5 are reported, and the kernel's count of the frames
// it took is of those asked for, not of every frame of the interface.
TEST_F(LiveCommand, CaptureFilterRunsInTheKernel) {
  // Someone listens on both ports, so that no port unreachable replies come.
  struct Sinks {
    int fds[2] = {socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0),
                  socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    ~Sinks() {
      for (const int fd : fds) close(fd);
    }
  } sinks;
  for (const std::uint16_t port : {9, 10}) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, kTo, &at.sin_addr);
    ASSERT_EQ(bind(sinks.fds[port - 9], reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  }
  Cli cli(dir_, {"-i", "lo", "udp port 9"});
  ASSERT_TRUE(WaitReady(cli)) << cli.Err();
  for (int i = 1; i <= 1000; ++i) {
    ASSERT_TRUE(Send(64, 10));
    if (i % 200 == 0) {
      ASSERT_TRUE(Send(64, 9));
    }
  }
  // The last datagram sent is one of the five: once it is reported, all are.
  for (int i = 0; i < 1000 && Sizes(cli.Out()).size() < 5 && !cli.Exited(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  cli.Signal(SIGINT);
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  EXPECT_EQ(Sizes(cli.Out()), std::vector<int>(5, 92));
  const std::string err = cli.Err();
  EXPECT_EQ(SummaryCount(err, " datagrams captured"), 5) << err;
  const long received = SummaryCount(err, " datagrams received by filter");
  EXPECT_GE(received, 5) << err;
  EXPECT_LT(received, 20) << err;
}

// An expression libpcap reads, but not for the capture's link type (an
// Ethernet address on a tun device, whose frames are bare IPv4): the helper
// refuses it, and it is told as an expression libpcap refuses, exit 2.
TEST_F(LiveCommand, ExpressionThatDoesNotFitTheLinkType) {
  testing::VethPair net("tvlf" + std::to_string(getpid() % 10000), 222);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  const std::string expression = "ether host 02:00:00:00:00:01";
  std::optional<Cli> cli;
  net.InA([&] {
    ASSERT_EQ(testing::Run("ip tuntap add dev tvltun mode tun"), 0);
    ASSERT_EQ(testing::Run("ip link set tvltun up"), 0);
    cli.emplace(dir_, std::vector<std::string>{"-i", "tvltun", expression});
  });
  ASSERT_TRUE(cli);
  EXPECT_EQ(cli->Wait(), 2) << cli->Err();
  EXPECT_EQ(cli->Out(), "");
  const std::string err = cli->Err();
  EXPECT_EQ(err.rfind("tarvelin-cli: filter expression '" + expression +
                          "': ethernet addresses supported only on ",
                      0),
            0u)
      << err;
  EXPECT_EQ(Occurrences(err, "\n"), 1) << err;
}

// A capture on the loopback interface of a namespace of the test's own, with
// ::1 as well as 127.0.0.1: the IPv6 datagrams are reported with the IPv4
// ones by default, alone with -6 and not at all with -4, each exactly once.
TEST_F(LiveCommand, BothIpVersionsOrTheOneAskedFor) {
  testing::VethPair net("tvl6" + std::to_string(getpid() % 10000), 223);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  constexpr int kIpv4Sent = 3;
  constexpr int kIpv6Sent = 5;
  const struct Case {
    std::vector<std::string> option;
    int ipv4;
    int ipv6;
  } cases[] = {{{}, kIpv4Sent, kIpv6Sent}, {{"-6"}, 0, kIpv6Sent}, {{"-4"}, kIpv4Sent, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.empty() ? "both" : c.option.front());
    std::optional<Cli> cli;
    net.InA([&] {
      ASSERT_EQ(testing::Run("sysctl -w net.ipv6.conf.lo.disable_ipv6=0"), 0);
      std::vector<std::string> args{"-i", "lo"};
      args.insert(args.end(), c.option.begin(), c.option.end());
      cli.emplace(dir_, args);
      ASSERT_TRUE(WaitReady(*cli)) << cli->Err();
      // The last datagram of each version goes to a port of its own: its
      // report tells that every earlier one of that version is in.
      const int v6 = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      const int v4 = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      // Someone listens on both ports, so no port-unreachable answer comes.
      std::vector<int> listeners;
      for (const std::uint16_t port : {9, 19}) {
        const int l6 = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(l6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 at6{};
        at6.sin6_family = AF_INET6;
        at6.sin6_addr = in6addr_loopback;
        at6.sin6_port = htons(port);
        ASSERT_EQ(bind(l6, reinterpret_cast<sockaddr*>(&at6), sizeof at6), 0);
        const int l4 = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at4{};
        at4.sin_family = AF_INET;
        at4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at4.sin_port = htons(port);
        ASSERT_EQ(bind(l4, reinterpret_cast<sockaddr*>(&at4), sizeof at4), 0);
        listeners.insert(listeners.end(), {l6, l4});
      }
      sockaddr_in6 to6{};
      to6.sin6_family = AF_INET6;
      to6.sin6_addr = in6addr_loopback;
      sockaddr_in to4{};
      to4.sin_family = AF_INET;
      to4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const char payload[16] = "tarvelin";
      for (int i = 0; i < kIpv6Sent; ++i) {
        to6.sin6_port = htons(i + 1 < kIpv6Sent ? 9 : 19);
        ASSERT_EQ(
            sendto(v6, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to6), sizeof to6),
            16);
      }
      for (int i = 0; i < kIpv4Sent; ++i) {
        to4.sin_port = htons(i + 1 < kIpv4Sent ? 9 : 19);
        ASSERT_EQ(
            sendto(v4, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to4), sizeof to4),
            16);
      }
      close(v6);
      close(v4);
      // Closed once the reports are in: see below.
      listeners_ = std::move(listeners);
    });
    ASSERT_TRUE(cli);
    const std::string last6 = std::string(36, ' ') + "::1: 19\n";
    const std::string last4 = "      127.0.0.1: 19\n";
    for (int i = 0; i < 1000; ++i) {
      const std::string out = cli->Out();
      if ((c.ipv6 == 0 || Occurrences(out, "Destination IP : " + last6) == 1) &&
          (c.ipv4 == 0 || Occurrences(out, "Destination IP : " + last4) == 1)) {
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    cli->Signal(SIGINT);
    ASSERT_EQ(cli->Wait(), 0) << cli->Err();
    for (const int fd : listeners_) close(fd);
    listeners_.clear();
    const std::string out = cli->Out();
    EXPECT_EQ(Occurrences(out, "bytes type: UDP\n"), c.ipv4 + c.ipv6) << out;
    EXPECT_EQ(Occurrences(out, "Source IP      : " + std::string(36, ' ') + "::1: "), c.ipv6)
        << out;
    EXPECT_EQ(Occurrences(out, "Source IP      :       127.0.0.1: "), c.ipv4) << out;
    EXPECT_EQ(SummaryCount(cli->Err(), " datagrams captured"), c.ipv4 + c.ipv6) << cli->Err();
  }
}

// The readiness line names where the spool keeps its file and its limit; with
// no folder fit for the file (one missing, /tmp a tiny tmpfs in a mount
// namespace of the capture's own), a line says why the spool keeps to memory,
// and the capture counts as ever.
TEST_F(LiveCommand, SpoolFolderIsToldOrWhyMemoryAlone) {
  struct statvfs space {};
  ASSERT_EQ(statvfs(dir_.c_str(), &space), 0);
  const std::int64_t limitMiB = std::min<std::int64_t>(
      1024, static_cast<std::int64_t>(space.f_bavail * space.f_frsize) / 4 >> 20);
  const bool haveUnshare = access("/usr/bin/unshare", X_OK) == 0;
  struct Case {
    std::string runtimeFolder;
    bool tinyTmp;
    std::string err;
  };
  const char* temporary = std::getenv("TMPDIR");
  const std::string savedTemporary = temporary ? temporary : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime ? runtime : "";
  unsetenv("TMPDIR");
  for (const Case& c : std::vector<Case>{
           {dir_.string(), false,
            "tarvelin-cli: capturing on lo, buffer 65536 KiB, spool file in " + dir_.string() +
                ", up to " + std::to_string(limitMiB) + " MiB\n"},
           {"/nonexistent-tarvelin", true,
            "tarvelin-cli: no folder is fit for the spool file, the spool is in memory alone "
            "(16 MiB): /nonexistent-tarvelin: No such file or directory; /tmp: 64 KiB free, at "
            "least 65536 KiB needed\n"
            "tarvelin-cli: capturing on lo, buffer 65536 KiB, spool in memory alone (16 MiB)\n"},
       }) {
    if (c.tinyTmp && !haveUnshare) {
      std::cout << "unshare(1) is missing: the capture without a fit folder is not run\n";
      continue;
    }
    setenv("XDG_RUNTIME_DIR", c.runtimeFolder.c_str(), 1);
    std::vector<std::string> args{"-i", "lo", "-c", "3", "--from", kFrom, "--to", kTo};
    std::string program = TARVELIN_CLI_PATH;
    if (c.tinyTmp) {
      args.insert(args.begin(),
                  {"-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /tmp && exec \"$0\" \"$@\"",
                   TARVELIN_CLI_PATH});
      program = "/usr/bin/unshare";
    }
    testing::BackgroundProgram cli(program, args, dir_);
    ASSERT_TRUE(WaitReady(cli)) << cli.Err();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(64));
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_EQ(Sizes(cli.Out()).size(), 3u);
    const std::string err = cli.Err();
    EXPECT_EQ(err.substr(0, err.find("\n3 datagrams captured") + 1), c.err);
  }
  runtime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
  if (temporary) setenv("TMPDIR", savedTemporary.c_str(), 1);
}

}  // namespace
}  // namespace tarvelin
