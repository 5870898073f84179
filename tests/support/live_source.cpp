// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/live_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include <poll.h>

#include <pcap/pcap.h>

#include "core/link_layer.h"
#include "platform/interfaces.h"
#include "platform/system_error.h"

namespace tarvelin {
namespace {

SourceError SystemError(int code) { return {code, SystemErrorDescription(code)}; }

}  // namespace

LiveSource::LiveSource() : LiveSource(Options{}) {}

LiveSource::LiveSource(Options options) : options_(std::move(options)) {}

LiveSource::~LiveSource() { Close(); }

std::optional<SourceError> LiveSource::Open(const std::string& bindAddress) {
  if (!options_.interfaceName.empty()) return OpenInterface(options_.interfaceName);
  const auto name = InterfaceForAddress(bindAddress);
  if (!name) return SystemError(EADDRNOTAVAIL);
  return OpenInterface(*name);
}

std::optional<SourceError> LiveSource::OpenInterface(const std::string& name) {
  pcap_t* handle = nullptr;
  if (auto error = OpenLiveCapture(name, options_.capture, handle)) return error;
  {
    std::lock_guard lock(mutex_);
    handle_ = handle;
    closed_ = false;
  }
  // A failed set-up releases what it took; there is nothing to report at Close().
  auto fail = [&](SourceError error) {
    std::lock_guard lock(mutex_);
    saver_.Close();
    pcap_close(handle_);
    handle_ = nullptr;
    selectableFd_ = -1;
    return error;
  };
  linkType_ = pcap_datalink(handle);
  char errorText[PCAP_ERRBUF_SIZE] = {};
  if (pcap_setnonblock(handle, 1, errorText) != 0) return fail(SourceError{0, errorText});
  selectableFd_ = pcap_get_selectable_fd(handle);
  if (selectableFd_ < 0) return fail(SourceError{0, name + ": cannot wait for frames"});

  if (!options_.savePath.empty()) {
    if (const int code = saver_.Create(options_.savePath, linkType_, pcap_snapshot(handle));
        code != 0) {
      return fail(SourceError{code, options_.savePath + ": " + SystemErrorDescription(code)});
    }
  }
  if (options_.onReady) options_.onReady(name);
  return std::nullopt;
}

bool LiveSource::WaitForFrames() {
  const bool wakes = wake_.Fd() >= 0;
  pollfd fds[2] = {{selectableFd_, POLLIN, 0}, {wake_.Fd(), POLLIN, 0}};
  const int ready = poll(fds, wakes ? 2 : 1, wakes ? -1 : 100);
  if (ready < 0 && errno != EINTR) return false;
  return true;
}

int LiveSource::Receive(ReceiveBuffer& buffer) {
  lastHeader_ = nullptr;
  if (!handle_) return kEndOfSource;
  while (!interrupted_.load()) {
    pcap_pkthdr* header = nullptr;
    const u_char* frame = nullptr;
    const int status = pcap_next_ex(handle_, &header, &frame);
    if (status == 1) {
      if (++framesSinceCount_ >= kFramesBetweenCounts) CountDrops();
      if (saver_.IsOpen()) {
        // A frame that cannot be saved ends the capture: the file would lack it.
        if (const int code = saver_.Write(*header, frame); code != 0) {
          saveError_ = options_.savePath + ": " + SystemErrorDescription(code);
          return kEndOfSource;
        }
      }
      const auto datagram = StripLinkLayer(linkType_, std::span(frame, header->caplen));
      if (datagram.empty()) continue;  // no IP datagram inside
      const auto length = std::min(datagram.size(), buffer.size());
      std::memcpy(buffer.data(), datagram.data(), length);
      datagrams_.fetch_add(1);
      lastHeader_ = header;
      lastFrame_ = frame;
      return static_cast<int>(length);
    }
    if (status == 0) {
      CountDrops();
      if (!WaitForFrames()) return kReceiveFailed;
      continue;
    }
    if (status == PCAP_ERROR_BREAK) break;
    // A failed read (the interface went down, ...): wait a little so that a
    // lasting failure does not spin, still waking at once for Interrupt().
    pollfd wake{wake_.Fd(), POLLIN, 0};
    poll(&wake, wake_.Fd() >= 0 ? 1 : 0, 100);
    return kReceiveFailed;
  }
  return kEndOfSource;
}

void LiveSource::Interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_.store(true);
  if (handle_) pcap_breakloop(handle_);
  wake_.Signal();
}

std::optional<CapturedFrame> LiveSource::LastFrame() const {
  if (!lastHeader_) return std::nullopt;
  return FrameOf(*lastHeader_, lastFrame_, linkType_);
}

void LiveSource::Close() {
  std::lock_guard lock(mutex_);
  lastHeader_ = nullptr;
  if (closed_) return;
  closed_ = true;
  if (!handle_) return;
  CaptureStats stats = CurrentStats();
  if (saver_.IsOpen()) {
    if (const int code = saver_.Close(); code != 0 && saveError_.empty()) {
      saveError_ = options_.savePath + ": " + SystemErrorDescription(code);
    }
  }
  stats.saveError = saveError_;
  pcap_close(handle_);
  handle_ = nullptr;
  selectableFd_ = -1;
  closedStats_ = stats;
  if (options_.onClose) options_.onClose(stats);
}

void LiveSource::CountDrops() {
  framesSinceCount_ = 0;
  std::lock_guard lock(mutex_);
  pcap_stat kernel{};
  if (handle_ && pcap_stats(handle_, &kernel) == 0) dropped_.store(kernel.ps_drop);
}

std::uint64_t LiveSource::Dropped() const { return dropped_.load(); }

std::optional<SourceError> LiveSource::EndFailure() const {
  if (saveError_.empty()) return std::nullopt;
  return SourceError{0, saveError_};
}

CaptureStats LiveSource::CurrentStats() const {
  CaptureStats stats;
  stats.datagrams = datagrams_.load();
  pcap_stat kernel{};
  if (pcap_stats(handle_, &kernel) == 0) {
    stats.received = kernel.ps_recv;
    stats.dropped = kernel.ps_drop;
    dropped_.store(kernel.ps_drop);
  }
  return stats;
}

}  // namespace tarvelin
