// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "capture/capture_file_wiretap.h"
#include "core/datagram_source.h"
#include "core/ip_address.h"

struct pcap;

namespace tarvelin {

// A pcap or pcapng capture file, read frame by frame through libpcap; a pcapng
// file whose interfaces libpcap will not take together (they differ in link
// type, or in snap length) is read on through libwiretap. What went wrong with
// a file is told from what the system says (open, fstat, the error number of
// a read) and from the bytes read, not from libpcap's words, which differ
// from one version to another.
class CaptureFile {
 public:
  CaptureFile();
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;
  ~CaptureFile();

  // Opens `path` ("-" for standard input) and reads its header. On failure
  // returns why: the file is missing or unreadable (with the system's error
  // number), a folder, empty, cut short in its header, not a capture file, or
  // holds frames of a link type that StripLinkLayer does not know.
  // With `filesOnly`, a pipe, socket or device is refused, before it is
  // opened when it can be told by its name: a read from it could wait for
  // ever, and Interrupt() would not end it.
  std::optional<SourceError> Open(const std::string& path, bool filesOnly = false);

  // Whether the programs that a pcapng file's frame comments name are read
  // (CapturedFrame::process): such a file is then read through libwiretap,
  // which gives the comments, from its first frame on. Not for standard
  // input on a pipe, which cannot be read again from its start (standard
  // input from a file can). Set before Open().
  void ReadProcesses(bool read) { readProcesses_ = read; }

  // The link type (a DLT value) of the frame NextFrame() gave last, -1 for a
  // type StripLinkLayer does not know; before the first frame, the file's
  // (its first interface's).
  int LinkType() const { return frame_.linkType; }

  enum class Next { kFrame, kEnd, kError };
  // Reads the next frame: its captured bytes, valid until the next call. At
  // kError, Error() tells what went wrong (a file cut short, a damaged record).
  Next NextFrame(std::span<const std::uint8_t>& frame);
  const std::string& Error() const { return error_; }
  // The frame NextFrame() gave last, with its link type, time stamp and
  // length on the wire; valid as long as its bytes are.
  const CapturedFrame& LastFrame() const { return frame_; }

  void Close();

 private:
  class Reader;
  // The two formats libpcap reads, told by their first bytes as libpcap tells them.
  enum class Format { kNone, kPcap, kPcapngLittleEndian, kPcapngBigEndian };
  static Format FormatOf(std::span<const std::uint8_t> first);
  // Why libpcap refused the file at its header, from what the reads met.
  SourceError HeaderFailure() const;
  // What a failed read of frame frames_ + 1 is told by: cut short, the
  // system's error number `code`, or (neither) a damaged file.
  std::string ReadFailure(bool cutShort, int code) const;
  Next ReadOnWithWiretap(std::span<const std::uint8_t>& frame);
  Next NextWiretapFrame(std::span<const std::uint8_t>& frame);

  std::unique_ptr<Reader> reader_;  // the descriptor libpcap reads from
  pcap* pcap_ = nullptr;
  Format format_ = Format::kNone;
  std::unique_ptr<WiretapFile> wiretap_;
  std::uint64_t frames_ = 0;  // given by NextFrame() so far
  bool readProcesses_ = false;
  CapturedFrame frame_;
  std::string path_;
  std::string error_;
};

// A datagram source over a capture file: the IPv4 datagrams of its frames, in
// file order, link layer stripped; frames without IPv4 are passed over. The
// file is named at construction; Open() ignores its bind address. With
// `filesOnly`, it reads a file only, not a pipe or a device (see CaptureFile).
class CaptureFileSource : public DatagramSource {
 public:
  explicit CaptureFileSource(std::string path, bool filesOnly = false)
      : path_(std::move(path)), filesOnly_(filesOnly) {}

  std::optional<SourceError> Open(const std::string& bindAddress) override;
  // Returns kEndOfSource at the end of the file, after a read error (see
  // ReadError()) and after Interrupt().
  int Receive(ReceiveBuffer& buffer) override;
  void Interrupt() override { interrupted_ = true; }
  void Close() override { file_.Close(); }

  // Why reading stopped before the end of the file; empty when it did not.
  const std::string& ReadError() const { return readError_; }
  // A read error, or a file read to its end without an IPv4 datagram (one
  // that the frame filter refused counts: the file holds it).
  std::optional<SourceError> EndFailure() const override;
  std::optional<CapturedFrame> LastFrame() const override;
  int LinkType() const { return file_.LinkType(); }

  // Frames `filter` refuses are passed over from now on, as if the file did
  // not hold them. Called on the thread that receives.
  void SetFrameFilter(FrameFilterFunction filter) { frameFilter_ = std::move(filter); }
  void SetFamilies(IpFamilies families) override { families_ = families; }
  // See CaptureFile::ReadProcesses; before Open().
  void ReadProcesses(bool read) { file_.ReadProcesses(read); }
  // With `require`, a file whose first frame names no program (a pcap file,
  // or a pcapng file written without them) is read no further: Receive()
  // ends at that frame, before its datagram, and NamesNoPrograms() says so.
  // Goes with ReadProcesses(true); before Open().
  void RequirePrograms(bool require) { requirePrograms_ = require; }
  bool NamesNoPrograms() const { return namesNoPrograms_; }
  PassedOver PassedOverFrames() const override { return passedOver_.Counts(); }

 private:
  std::string path_;
  bool filesOnly_;
  CaptureFile file_;
  std::string readError_;
  FrameFilterFunction frameFilter_;
  std::uint64_t datagrams_ = 0;  // given by Receive()
  IpFamilies families_ = IpFamilies::kBoth;
  PassedOverCount passedOver_;
  bool heldDatagram_ = false;  // the file holds a datagram of the versions taken, refused or not
  bool atEnd_ = false;         // the file was read to its end
  bool requirePrograms_ = false;
  bool readAFrame_ = false;       // Receive() has read the file's first frame
  bool namesNoPrograms_ = false;  // its first frame named no program, with requirePrograms_
  std::atomic<bool> interrupted_{false};
};

}  // namespace tarvelin
