// SPDX-License-Identifier: GPL-2.0-or-later
// The pcap stream reader on whole, cut and garbled streams fed through a
// pipe: every stream ends in a frame count and a clear end or error, never in
// a hang or a crash.

#include "capture/pcap_stream.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pcap/pcap.h>

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& out, std::uint32_t v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + 4);
}

Bytes Header(std::uint32_t snapLength = 65535, std::uint32_t linkType = 1) {
  Bytes out;
  Put32(out, 0xa1b2c3d4);
  out.insert(out.end(), {2, 0, 4, 0});
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, snapLength);
  Put32(out, linkType);
  return out;
}

void Record(Bytes& out, std::uint32_t capturedLength, std::uint32_t length, std::size_t bytes) {
  Put32(out, 1700000000);
  Put32(out, 0);
  Put32(out, capturedLength);
  Put32(out, length);
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(i));
}

Bytes Stream(int frames) {
  Bytes out = Header();
  for (int i = 0; i < frames; ++i) Record(out, 60 + i, 60 + i, 60 + i);
  return out;
}

struct Result {
  bool opened = false;
  int frames = 0;
  PcapStream::Status last = PcapStream::Status::kEnd;
  std::string error;
};

// Writes `bytes` into a pipe from another thread (in pieces, so that the
// reader also waits in the middle of a record) and reads the stream.
Result ReadThroughPipe(const Bytes& bytes, std::size_t piece = 4096) {
  // A writer whose reader has stopped finds a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  std::thread writer([&bytes, piece, fd = fds[1]] {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::size_t n = std::min(piece, bytes.size() - at);
      if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
      if (piece < 4096) std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
  });
  Result result;
  PcapStream stream;
  result.opened = stream.Open(fds[0]);
  if (result.opened) {
    const pcap_pkthdr* header = nullptr;
    const unsigned char* frame = nullptr;
    while ((result.last = stream.Next(header, frame)) == PcapStream::Status::kFrame) {
      ++result.frames;
    }
  }
  result.error = stream.Error();
  stream.Close();  // a writer that still writes finds no reader
  writer.join();
  return result;
}

// Runs `fn` with a time limit: a reader that hangs fails the test instead of
// the run.
template <typename Fn>
Result WithinLimit(Fn fn) {
  auto future = std::async(std::launch::async, fn);
  if (future.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the reader hangs";
    std::abort();
  }
  return future.get();
}

TEST(PcapStream, WholeAndCutStreams) {
  const Bytes whole = Stream(3);
  Bytes cutInRecordHeader = whole;
  cutInRecordHeader.resize(whole.size() - 62 - 8);  // the last record's header, half
  Bytes cutInFrame = whole;
  cutInFrame.resize(whole.size() - 10);
  Bytes badMagic = whole;
  badMagic[0] = 0x00;
  Bytes hugeFrame = Header();
  Record(hugeFrame, 60, 60, 60);
  Record(hugeFrame, 0xfffffff0u, 0xfffffff0u, 64);  // a length no frame has
  Bytes overSnapLength = Header(100);
  Record(overSnapLength, 200, 200, 200);  // more than the stream's snap length
  Record(overSnapLength, 60, 60, 60);

  struct Case {
    const char* name;
    Bytes bytes;
    bool opens;
    int frames;
    PcapStream::Status last;
    const char* error;  // part of the error text; empty for none
  };
  const std::vector<Case> cases = {
      {"whole", whole, true, 3, PcapStream::Status::kEnd, ""},
      {"header only", Header(), true, 0, PcapStream::Status::kEnd, ""},
      {"empty", {}, false, 0, PcapStream::Status::kEnd, "truncated"},
      {"header cut short", Bytes(whole.begin(), whole.begin() + 10), false, 0,
       PcapStream::Status::kEnd, "truncated"},
      {"not a pcap stream", badMagic, false, 0, PcapStream::Status::kEnd, "unknown file format"},
      {"cut in a record header", cutInRecordHeader, true, 2, PcapStream::Status::kError,
       "truncated"},
      {"cut in a frame", cutInFrame, true, 2, PcapStream::Status::kError, "truncated"},
      {"impossible frame length", hugeFrame, true, 1, PcapStream::Status::kError, "capture length"},
      // libpcap keeps the first snap length bytes of a longer frame and reads on.
      {"frame over the snap length", overSnapLength, true, 2, PcapStream::Status::kEnd, ""},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{4096}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Result r = WithinLimit([&] { return ReadThroughPipe(c.bytes, piece); });
      EXPECT_EQ(r.opened, c.opens) << r.error;
      EXPECT_EQ(r.frames, c.frames);
      if (c.opens) {
        EXPECT_EQ(r.last, c.last) << r.error;
      }
      if (*c.error) {
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
      } else {
        EXPECT_EQ(r.error, "");
      }
    }
  }
}

// Random damage to a valid stream: bytes changed, cut anywhere.
TEST(PcapStream, GarbledStreamsEndCleanly) {
  const Bytes whole = Stream(20);
  std::mt19937 random(20261216);
  for (int round = 0; round < 400; ++round) {
    Bytes bytes = whole;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i)
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    if (random() % 2) bytes.resize(random() % bytes.size());
    SCOPED_TRACE("round " + std::to_string(round));
    const Result r = WithinLimit([&] { return ReadThroughPipe(bytes); });
    EXPECT_LE(r.frames, 20);
    if (!r.opened || r.last == PcapStream::Status::kError) {
      EXPECT_NE(r.error, "");
    }
  }
}

// Interrupt ends a read that waits for a writer who writes nothing, and
// also a wait for the header.
TEST(PcapStream, InterruptEndsAWaitingRead) {
  for (const bool headerWritten : {false, true}) {
    SCOPED_TRACE(headerWritten ? "waiting for a frame" : "waiting for the header");
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    if (headerWritten) {
      const Bytes header = Header();
      ASSERT_EQ(::write(fds[1], header.data(), header.size()), 24);
    }
    PcapStream stream;
    std::thread interrupter([&stream] {
      std::this_thread::sleep_for(100ms);
      stream.Interrupt();
    });
    const Result r = WithinLimit([&] {
      Result result;
      result.opened = stream.Open(fds[0]);
      if (result.opened) {
        const pcap_pkthdr* header = nullptr;
        const unsigned char* frame = nullptr;
        result.last = stream.Next(header, frame);
      }
      return result;
    });
    interrupter.join();
    EXPECT_EQ(r.opened, headerWritten);
    EXPECT_EQ(r.last, PcapStream::Status::kEnd);
    EXPECT_TRUE(stream.Interrupted());
    stream.Close();
    ::close(fds[1]);
  }
}

// The side descriptor is served while the stream waits and while it flows.
TEST(PcapStream, ServesTheSideWhileWaiting) {
  int data[2];
  int side[2];
  ASSERT_EQ(pipe2(data, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(side, O_CLOEXEC | O_NONBLOCK), 0);
  const Bytes header = Header();
  ASSERT_EQ(::write(data[1], header.data(), header.size()), 24);
  std::string heard;
  PcapStream stream;
  ASSERT_TRUE(stream.Open(data[0], side[0], [&] {
    char buffer[64];
    for (ssize_t n; (n = ::read(side[0], buffer, sizeof buffer)) > 0;) heard.append(buffer, n);
  }));
  std::thread writer([&] {
    ASSERT_EQ(::write(side[1], "counts 1 0\n", 11), 11);
    std::this_thread::sleep_for(100ms);
    const Bytes one = Stream(1);
    const Bytes rest(one.begin() + 24, one.end());
    ASSERT_EQ(::write(data[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(data[1]);
  });
  const pcap_pkthdr* h = nullptr;
  const unsigned char* f = nullptr;
  EXPECT_EQ(stream.Next(h, f), PcapStream::Status::kFrame);
  EXPECT_EQ(stream.Next(h, f), PcapStream::Status::kEnd);
  writer.join();
  EXPECT_EQ(heard, "counts 1 0\n");
  stream.Close();
  ::close(side[0]);
  ::close(side[1]);
}

// A full pipe is taken in large reads: every read lets the writer (the
// capture helper) go on, and small ones would wake it for each few frames.
TEST(PcapStream, TakesAFullPipeInLargeReads) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 1 << 20);
  Bytes bytes = Header();
  while (bytes.size() < 900 * 1024) Record(bytes, 1500, 1500, 1500);
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const int watched = dup(fds[0]);
  PcapStream stream;
  ASSERT_TRUE(stream.Open(fds[0]));
  const pcap_pkthdr* h = nullptr;
  const unsigned char* f = nullptr;
  ASSERT_EQ(stream.Next(h, f), PcapStream::Status::kFrame);
  int left = 0;
  ASSERT_EQ(ioctl(watched, FIONREAD, &left), 0);
  EXPECT_LE(left, static_cast<int>(bytes.size()) - 200 * 1024)
      << "the first frame took only " << bytes.size() - left << " bytes from the pipe";
  stream.Close();
  ::close(watched);
  ::close(fds[1]);
}

}  // namespace
}  // namespace tarvelin
