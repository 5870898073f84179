// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-cli -r and its signals (Ctrl-C, SIGTERM, SIGUSR1) wherever it
// waits, -U, and a -w file that the disk refuses from its first byte.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/datagram.h"
#include "support/occurrences.h"
#include "support/pcap_writer.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Everything a descriptor holds until its writers have gone.
std::string Drain(int fd) {
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
  return got;
}

// tarvelin-cli in English, its standard error in a pipe of its own.
class Program {
 public:
  // `in` and `out` (-1: /dev/null) become its standard input and output.
  // `fileLimit` >= 0: no file it writes may grow past that many bytes
  // (RLIMIT_FSIZE), a write beyond failing with EFBIG.
  Program(std::vector<std::string> args, int in, int out, long fileLimit = -1) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<char*> argv{const_cast<char*>(TARVELIN_CLI_PATH)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(in >= 0 ? in : null, 0);
      dup2(out >= 0 ? out : null, 1);
      dup2(err[1], 2);
      if (fileLimit >= 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(120);
      }
      for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
      setenv("LANGUAGE", "en", 1);
      execv(TARVELIN_CLI_PATH, argv.data());
      _exit(121);
    }
    close(err[1]);
    err_ = err[0];
  }
  ~Program() {
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool Exited() {
    if (status_ != kRunning) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  // Its exit status (128 + the signal that ended it), waiting at most
  // `limit`; -1 when it runs still.
  int Wait(std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Exited() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return status_ == kRunning ? -1 : status_;
  }
  // Standard error, once it has ended.
  std::string Err() {
    if (err_ >= 0 && Exited()) {
      errText_ += Drain(err_);
      close(err_);
      err_ = -1;
    }
    return errText_;
  }
  // What standard error holds so far, while it runs.
  std::string ErrSoFar() {
    if (err_ < 0) return errText_;
    pollfd ready{err_, POLLIN, 0};
    char chunk[4096];
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t n = read(err_, chunk, sizeof chunk);
      if (n <= 0) break;
      errText_.append(chunk, n);
    }
    return errText_;
  }
  // Waits (at most 20 s) until its main thread waits in the system call
  // `number` on the descriptor `fd`.
  bool WaitUntilIn(long number, int fd) {
    for (int i = 0; i < 2000 && !Exited(); ++i) {
      std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
      long call = -1;
      std::string first;
      if ((in >> call >> first) && call == number && std::stol(first, nullptr, 16) == fd) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // The descriptor by which it holds `path` open, or -1 (waits at most 20 s).
  int DescriptorOf(const fs::path& path) {
    const std::string process = "/proc/" + std::to_string(pid_);
    for (int i = 0; i < 2000 && !Exited(); ++i) {
      std::error_code error;
      // Not before it runs the program: until then it holds the test's descriptors.
      if (fs::read_symlink(process + "/exe", error) != fs::canonical(TARVELIN_CLI_PATH, error)) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      for (const auto& entry : fs::directory_iterator(process + "/fd", error)) {
        if (fs::read_symlink(entry.path(), error) == path) {
          return std::stoi(entry.path().filename().string());
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  // Whether a signal sent to it has been taken (is no longer pending).
  bool SignalTaken(int signal) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
        const unsigned long long pending = std::stoull(line.substr(7), nullptr, 16);
        if (pending & (1ull << (signal - 1))) return false;
      }
    }
    return true;
  }

 private:
  static constexpr int kRunning = -1;
  pid_t pid_ = -1;
  int status_ = kRunning;
  int err_ = -1;
  std::string errText_;
};

// A pipe whose ends close with the object.
struct Pipe {
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void CloseWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  bool Write(const std::string& bytes) const {
    return write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  int fds[2] = {-1, -1};
};

class CliSignals : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvelin-cli-signals-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Raw IPv4 frames of 1000 bytes: a pcap header of 24 bytes, then records of 16 + 1000.
    test::PcapWriter pcap(Path("many.pcap"), 228);
    for (int i = 0; i < kFrames; ++i) {
      pcap.Frame(test::BuildDatagram({.size = 1000,
                                      .source = {10, 0, 0, 1},
                                      .dest = {10, 0, 0, 2},
                                      .protocol = 17,
                                      .transportHeader = false}));
    }
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The bytes of many.pcap: its header, or its header with the first `frames` frames.
  std::string Head(int frames) const {
    return ReadAll(Path("many.pcap")).substr(0, kHeader + frames * kRecord);
  }
  std::string Frame(int index) const {
    return ReadAll(Path("many.pcap")).substr(kHeader + index * kRecord, kRecord);
  }

  static constexpr int kFrames = 300;  // far more reports than a pipe holds
  static constexpr std::size_t kHeader = 24;
  static constexpr std::size_t kRecord = 16 + 1000;
  fs::path dir_;
};

// The count on the summary's line that ends with `label`, or -1.
long SummaryCount(const std::string& err, const std::string& label) {
  const auto at = err.find(label + "\n");
  if (at == std::string::npos) return -1;
  const auto line = err.rfind('\n', at);
  return std::strtol(err.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 10);
}

// Ctrl-C or SIGTERM while -r waits for the first bytes of its file, on
// standard input or on a FIFO whose writer is idle: the summary, and exit
// status 0.
TEST_F(CliSignals, InterruptWhileWaitingForTheFile) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const int signal : {SIGINT, SIGTERM}) {
    for (const bool onFifo : {false, true}) {
      SCOPED_TRACE(std::string(onFifo ? "FIFO" : "standard input") + ", signal " +
                   std::to_string(signal));
      Pipe input;
      // The idle writer: holds the FIFO open, writes nothing.
      const int writer = onFifo ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
      Program cli({"-r", onFifo ? fifo.string() : "-"}, onFifo ? -1 : input.fds[0], -1);
      const int fd = onFifo ? cli.DescriptorOf(fifo) : 0;
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(cli.WaitUntilIn(SYS_read, fd));
      kill(cli.pid(), signal);
      EXPECT_EQ(cli.Wait(), 0) << cli.Err();
      EXPECT_EQ(cli.Err(), "0 datagrams read\n0 reports shown\n");
      if (writer >= 0) close(writer);
    }
  }
}

// Ctrl-C or SIGTERM while the reader takes nothing of standard output: the
// reading ends all the same, and the summary counts the reports that could
// not be written.
TEST_F(CliSignals, InterruptWhileTheReaderTakesNothing) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    Pipe output;
    Program cli({"-r", Path("many.pcap")}, -1, output.fds[1]);
    ASSERT_TRUE(cli.WaitUntilIn(SYS_write, 1));
    kill(cli.pid(), signal);
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    const std::string err = cli.Err();
    const long read = SummaryCount(err, " datagrams read");
    const long shown = SummaryCount(err, " reports shown");
    const long unwritten = SummaryCount(err, " reports not written");
    EXPECT_GT(read, 0) << err;
    EXPECT_LT(read, kFrames) << err;
    EXPECT_EQ(shown, read) << err;
    EXPECT_GT(unwritten, 0) << err;
    EXPECT_LE(unwritten, shown) << err;
    EXPECT_EQ(test::Occurrences(err, "\n"), 3) << err;
    // What did reach the pipe is the reports before those counted.
    output.CloseWrite();
    const std::string out = Drain(output.fds[0]);
    EXPECT_GE(test::Occurrences(out, "Packet ID: "), shown - unwritten);
    EXPECT_LE(test::Occurrences(out, "Packet ID: "), shown - unwritten + 1);
  }
}

// SIGUSR1 tells the counts so far on standard error, and the reading goes on.
TEST_F(CliSignals, CountsOnSigusr1) {
  Pipe input;
  Pipe output;
  ASSERT_TRUE(input.Write(Head(2)));
  Program cli({"-r", "-"}, input.fds[0], output.fds[1]);
  output.CloseWrite();
  ASSERT_TRUE(cli.WaitUntilIn(SYS_read, 0));
  kill(cli.pid(), SIGUSR1);
  for (int i = 0; i < 2000 && !cli.SignalTaken(SIGUSR1); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(cli.SignalTaken(SIGUSR1));
  // Told once the reading moves on: with the next datagram.
  ASSERT_TRUE(input.Write(Frame(2)));
  const std::string counts = "3 datagrams read\n3 reports shown\n";
  for (int i = 0; i < 2000 && cli.ErrSoFar() != counts && !cli.Exited(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(cli.ErrSoFar(), counts);
  EXPECT_FALSE(cli.Exited()) << cli.Err();
  ASSERT_TRUE(input.Write(Frame(3)));
  input.CloseWrite();
  const std::string out = Drain(output.fds[0]);
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  EXPECT_EQ(test::Occurrences(out, "Packet ID: "), 4);
  EXPECT_EQ(cli.Err(), counts) << "no summary at the file's end";
}

// -U: each frame reaches the -w file, and each report standard output,
// before the next frame arrives.
TEST_F(CliSignals, UnbufferedWritesEachFrameAtOnce) {
  Pipe input;
  Pipe output;
  const std::string saved = Path("saved.pcap");
  Program cli({"-r", "-", "-U", "-w", saved}, input.fds[0], output.fds[1]);
  output.CloseWrite();
  fcntl(output.fds[0], F_SETFL, O_NONBLOCK);
  std::string out;
  for (int frames = 1; frames <= 3; ++frames) {
    SCOPED_TRACE(frames);
    ASSERT_TRUE(input.Write(frames == 1 ? Head(1) : Frame(frames - 1)));
    const std::uintmax_t size = kHeader + frames * kRecord;
    std::error_code ignored;
    for (int i = 0; i < 2000 && fs::file_size(saved, ignored) != size && !cli.Exited(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(fs::file_size(saved, ignored), size);
    EXPECT_EQ(ReadAll(saved), Head(frames));
    for (int i = 0; i < 2000 && test::Occurrences(out, "Packet ID: ") < frames && !cli.Exited();
         ++i) {
      out += Drain(output.fds[0]);
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(test::Occurrences(out, "Packet ID: "), frames);
  }
  input.CloseWrite();
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
}

// A -w file that the disk refuses before its header is whole is removed, the
// failure told; one that holds its header stays, a readable file.
TEST_F(CliSignals, HeaderlessSavedFileIsRemoved) {
  const std::string saved = Path("saved.pcap");
  struct Case {
    long limit;  // the bytes a file may take
    bool kept;
  } cases[] = {{0, false}, {10, false}, {static_cast<long>(kHeader + 100), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::error_code ignored;
    fs::remove(saved, ignored);
    Pipe output;
    Program cli({"-r", Path("many.pcap"), "-c", "2", "-w", saved}, -1, output.fds[1], c.limit);
    output.CloseWrite();
    Drain(output.fds[0]);
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();
    EXPECT_EQ(cli.Err(), "tarvelin-cli: " + saved + ": File too large\n");
    EXPECT_EQ(fs::exists(saved), c.kept);
    if (c.kept) {
      EXPECT_EQ(ReadAll(saved), Head(0));
    }
  }
}

}  // namespace
}  // namespace tarvelin
