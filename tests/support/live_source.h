// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "capture/capture_stats.h"
#include "capture/live_capture.h"
#include "capture/pcap_file_writer.h"
#include "core/datagram_source.h"
#include "platform/wake_event.h"

typedef struct pcap pcap_t;

namespace tarvelin {

// Live capture with libpcap on one interface, opened by OpenLiveCapture():
// IPv4 only, link-layer header stripped.
class LiveSource : public DatagramSource {
 public:
  struct Options {
    std::string interfaceName;  // when set, Open() captures on it and ignores the address
    std::string savePath;       // when set, every captured frame is saved there (pcap format)
    LiveCaptureSettings capture;
    // Called from Open() on the capture thread once the capture is ready:
    // every datagram that reaches the interface from then on is captured.
    std::function<void(const std::string& interfaceName)> onReady;
    // Called once from Close() with the counts of the capture.
    std::function<void(const CaptureStats&)> onClose;
  };

  LiveSource();
  explicit LiveSource(Options options);
  ~LiveSource() override;
  LiveSource(const LiveSource&) = delete;
  LiveSource& operator=(const LiveSource&) = delete;

  // Captures on the interface that carries `bindAddress` (any 127.x.x.x
  // address: the loopback interface), or on Options::interfaceName.
  std::optional<SourceError> Open(const std::string& bindAddress) override;
  int Receive(ReceiveBuffer& buffer) override;
  void Interrupt() override;
  void Close() override;

  // The kernel's count of dropped frames as the receiving thread last read it
  // (when the buffer ran empty, and every few thousand frames). Any thread.
  std::uint64_t Dropped() const override;
  // A frame could not be saved.
  std::optional<SourceError> EndFailure() const override;
  std::optional<CapturedFrame> LastFrame() const override;

 private:
  std::optional<SourceError> OpenInterface(const std::string& name);
  bool WaitForFrames();
  void CountDrops();  // receiving thread: reads the kernel's count into dropped_
  static constexpr int kFramesBetweenCounts = 4096;
  CaptureStats CurrentStats() const;  // with mutex_ held and the handle open

  Options options_;
  mutable std::mutex mutex_;  // handle_ against Interrupt() from other threads
  pcap_t* handle_ = nullptr;
  const pcap_pkthdr* lastHeader_ = nullptr;  // of the datagram Receive() gave last
  const unsigned char* lastFrame_ = nullptr;
  PcapFileWriter saver_;   // Options::savePath, while it is written
  std::string saveError_;  // why the saved file is not whole
  int linkType_ = -1;
  int selectableFd_ = -1;
  WakeEvent wake_{std::nothrow};  // signalled by Interrupt()
  std::atomic<bool> interrupted_{false};
  std::atomic<std::uint64_t> datagrams_{0};
  mutable std::atomic<std::uint64_t> dropped_{0};
  int framesSinceCount_ = 0;
  CaptureStats closedStats_;
  bool closed_ = false;
};

}  // namespace tarvelin
