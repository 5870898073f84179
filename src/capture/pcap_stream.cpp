// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/pcap_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <pcap/pcap.h>

namespace tarvelin {
namespace {

// What libpcap reads from the stream at a time.
constexpr std::size_t kStreamBuffer = 256 * 1024;
// How long the side may wait while the stream keeps flowing.
constexpr auto kSideInterval = std::chrono::milliseconds(200);

}  // namespace

PcapStream::PcapStream() = default;

PcapStream::~PcapStream() { Close(); }

void PcapStream::Close() {
  if (handle_) pcap_close(handle_);  // closes the FILE; the descriptor is closed here
  handle_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  side_ = -1;
}

void PcapStream::ServeSide() {
  sideServed_ = std::chrono::steady_clock::now();
  if (!onSide_) return;
  pollfd fd{side_, POLLIN, 0};
  const bool ready = side_ >= 0 && poll(&fd, 1, 0) > 0;
  onSide_();
  // A side that has ended is watched no more.
  if (ready && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fd.revents & POLLIN)) side_ = -1;
}

long PcapStream::Read(char* buffer, unsigned long size) {
  while (true) {
    if (interrupted_.load()) return 0;
    if (std::chrono::steady_clock::now() - sideServed_ >= kSideInterval) ServeSide();
    const ssize_t n = ::read(fd_, buffer, size);
    if (n == 0) atEnd_ = true;
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return -1;
    pollfd fds[3] = {{fd_, POLLIN, 0}, {wake_.Fd(), POLLIN, 0}, {side_, POLLIN, 0}};
    const int wait = onSide_ ? static_cast<int>(kSideInterval.count()) : -1;
    if (poll(fds, side_ >= 0 ? 3 : 2, wait) < 0 && errno != EINTR) return -1;
    if (side_ >= 0 && fds[2].revents) ServeSide();
  }
}

bool PcapStream::Open(int fd, int side, std::function<void()> onSide) {
  Close();
  fd_ = fd;
  side_ = side;
  onSide_ = std::move(onSide);
  error_.clear();
  atEnd_ = false;
  // Reads never block: a wait is a poll that Interrupt() can end.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
    return static_cast<PcapStream*>(cookie)->Read(buffer, size);
  };
  FILE* file = fopencookie(this, "r", io);
  if (!file) {
    error_ = std::strerror(errno);
    return false;
  }
  // Large reads: each read of the pipe lets its writer go on, so small ones
  // would wake it again and again. (Without a buffer of our own, setvbuf()
  // keeps stdio's 8 KiB whatever size it is given.)
  if (!fileBuffer_) fileBuffer_ = std::make_unique<char[]>(kStreamBuffer);
  setvbuf(file, fileBuffer_.get(), _IOFBF, kStreamBuffer);
  char errorText[PCAP_ERRBUF_SIZE] = {};
  handle_ = pcap_fopen_offline(file, errorText);
  if (!handle_) {
    std::fclose(file);  // libpcap keeps a file it refused
    error_ = interrupted_.load() ? "interrupted" : errorText;
    return false;
  }
  linkType_ = pcap_datalink(handle_);
  return true;
}

PcapStream::Status PcapStream::Next(const pcap_pkthdr*& header, const unsigned char*& bytes) {
  if (!handle_ || interrupted_.load()) return Status::kEnd;
  pcap_pkthdr* h = nullptr;
  const u_char* b = nullptr;
  const int status = pcap_next_ex(handle_, &h, &b);
  if (status == 1) {
    header = h;
    bytes = b;
    return Status::kFrame;
  }
  if (interrupted_.load() || status == PCAP_ERROR_BREAK) return Status::kEnd;
  error_ = pcap_geterr(handle_);
  return Status::kError;
}

void PcapStream::Interrupt() {
  interrupted_.store(true);
  wake_.Signal();
}

}  // namespace tarvelin
