// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/captured_frame.h"
#include "core/pcapng_format.h"
#include "platform/output_file.h"

struct pcap_pkthdr;

namespace tarvelin {

// The name that stands for standard output where a pcap file is written.
inline constexpr const char* kStandardOutputPath = "-";

// The formats a capture is saved in.
enum class CaptureFileFormat { kPcap, kPcapng };

// The format a file of this name is written in: pcapng when the name ends in
// ".pcapng" (in any letter case), pcap for every other name and for "-".
CaptureFileFormat CaptureFileFormatOf(const std::string& path);

// Writes captured frames to a pcap or pcapng file, buffered. A write that the system
// refuses (a full disk, a failing device) is told at once and ends the
// writing; the file then ends with the last whole frame, so what was saved
// stays readable. A file that ends without even its whole header (a disk full
// from the start) is no capture file: Close() removes it.
//
// pcapng: the header is the section header and the interface description of
// the link type the file is created with (its snap length); every frame is an
// enhanced packet block, after an interface description of its link type when
// it is the first of that type. A frame that carries the program of its
// datagram (CapturedFrame::process not empty, as every frame of a capture that
// attributes them does, "?" included) has the comment "process: " and that
// text (kPcapngProcessComment); a frame without one has no comment. So a file
// carries programs exactly when its first frame has such a comment, which is
// what readers of the file (tarvelin-cli -r --pid, --pname) go by.
class PcapFileWriter {
 public:
  // Creates `path`, or empties it, and writes the file header, in the format
  // CaptureFileFormatOf(path); "-" (kStandardOutputPath) writes pcap to
  // standard output instead. Returns 0 or the errno value.
  int Create(const std::string& path, int linkType, int snapLength);
  // The same for a file `path` that must not exist yet (EEXIST when it
  // does), in `format`.
  int CreateNew(const std::string& path, int linkType, int snapLength, CaptureFileFormat format);
  CaptureFileFormat Format() const { return format_; }
  bool IsOpen() const { return file_.IsOpen(); }
  // Adds one frame; one without a link type (-1) is of the file's link type.
  // Returns 0 or the errno value of the first refused write.
  int Write(const pcap_pkthdr& header, const unsigned char* bytes);
  int Write(const CapturedFrame& frame);
  // Writes out what is buffered. Returns 0 or the errno value of the first
  // refused write.
  int Flush() { return file_.Flush(); }
  // Writes out what is buffered and waits until it is on the disk. Returns 0
  // or the errno value.
  int Sync() { return file_.Sync(); }
  // Writes out what is buffered and closes the file. Returns 0 or the errno
  // value of the first refused write.
  int Close();

 private:
  int WriteHeader(int linkType, int snapLength, CaptureFileFormat format);

  OutputFile file_;
  std::string path_;
  bool removeIfHeaderless_ = false;  // a regular file of ours, not standard output
  CaptureFileFormat format_ = CaptureFileFormat::kPcap;
  int linkType_ = -1;
  std::size_t headerSize_ = 0;           // of the file's whole header
  std::optional<PcapngBuilder> pcapng_;  // while a pcapng file is written
  std::string record_;                   // reused for every frame
  std::string comment_;                  // the same
};

// The frame libpcap gave with `header` and `bytes`, of link type `linkType`.
CapturedFrame FrameOf(const pcap_pkthdr& header, const unsigned char* bytes, int linkType);

// Saves `frames` as the capture file `path`, whole or not at all: they are
// written to a new file beside it, which takes the name `path` (replacing a
// file of that name) only once every frame is on the disk. The format is
// CaptureFileFormatOf(path): a pcapng file keeps the frames as they are, of
// every link type, with the programs they carry as comments. In a pcap file
// frames of one link type are saved as they are; frames of several, which one
// pcap file cannot hold, are saved as raw IP (AsRawIpFrame) and `rawIp` is
// set. Returns 0 or the errno value; on failure nothing is left beside `path`.
int SavePcapFile(const std::string& path, std::span<const CapturedFrame> frames, bool& rawIp);

}  // namespace tarvelin
