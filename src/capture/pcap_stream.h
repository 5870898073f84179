// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/wake_event.h"

typedef struct pcap pcap_t;
struct pcap_pkthdr;

namespace tarvelin {

// Reads a pcap stream from a pipe (or any descriptor) with libpcap. A waiting
// read ends at once on Interrupt(). Another descriptor, the "side", may be
// served while the stream waits or flows (the messages of the program that
// writes the stream).
class PcapStream {
 public:
  enum class Status { kFrame, kEnd, kError };

  PcapStream();
  ~PcapStream();
  PcapStream(const PcapStream&) = delete;
  PcapStream& operator=(const PcapStream&) = delete;

  // Takes `fd` and reads the stream's header. `onSide` runs whenever `side`
  // (when not negative) is readable or has ended, and at the latest every
  // 200 ms whether the stream flows or waits; it must read what is there, if
  // anything, without waiting. False with Error()
  // set when the stream is no pcap stream, ends early or was interrupted.
  bool Open(int fd, int side = -1, std::function<void()> onSide = {});
  // The next frame; its bytes stay valid until the next call. kEnd at the end
  // of the stream and after Interrupt(); kError with Error() set when the
  // stream is cut short or garbled.
  Status Next(const pcap_pkthdr*& header, const unsigned char*& bytes);
  // Releases the descriptor and libpcap's handle.
  void Close();

  const std::string& Error() const { return error_; }
  int LinkType() const { return linkType_; }
  pcap_t* Handle() const { return handle_; }

  // Makes a waiting or later read find the end of the stream. Any thread, at
  // any time while the object exists.
  void Interrupt();
  bool Interrupted() const { return interrupted_.load(); }
  // Whether the descriptor has reached its end (the writer closed it), as
  // against a stream that went on with bytes that are no pcap.
  bool AtEnd() const { return atEnd_; }
  // Readable once Interrupt() has been called.
  int WakeFd() const { return wake_.Fd(); }

 private:
  long Read(char* buffer, unsigned long size);
  void ServeSide();

  int fd_ = -1;
  int side_ = -1;
  std::function<void()> onSide_;
  WakeEvent wake_{std::nothrow};  // without a descriptor, a wait ends only when the stream moves
  pcap_t* handle_ = nullptr;
  std::unique_ptr<char[]> fileBuffer_;  // the stdio buffer libpcap reads through
  int linkType_ = -1;
  std::string error_;
  std::atomic<bool> interrupted_{false};
  bool atEnd_ = false;
  std::chrono::steady_clock::time_point sideServed_{};
};

}  // namespace tarvelin
