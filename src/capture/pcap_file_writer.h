// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <span>
#include <string>

#include "core/captured_frame.h"
#include "platform/output_file.h"

struct pcap_pkthdr;

namespace tarvelin {

// The name that stands for standard output where a pcap file is written.
inline constexpr const char* kStandardOutputPath = "-";

// Writes captured frames to a pcap file, buffered. A write that the system
// refuses (a full disk, a failing device) is told at once and ends the
// writing; the file then ends with the last whole frame, so what was saved
// stays readable. A file that ends without even its whole header (a disk full
// from the start) is no pcap file: Close() removes it.
class PcapFileWriter {
 public:
  // Creates `path`, or empties it, and writes the file header; "-"
  // (kStandardOutputPath) writes to standard output instead. Returns 0 or the
  // errno value.
  int Create(const std::string& path, int linkType, int snapLength);
  // The same for a file `path` that must not exist yet (EEXIST when it does).
  int CreateNew(const std::string& path, int linkType, int snapLength);
  bool IsOpen() const { return file_.IsOpen(); }
  // Adds one frame. Returns 0 or the errno value of the first refused write.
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
  int WriteHeader(int linkType, int snapLength);

  OutputFile file_;
  std::string path_;
  bool removeIfHeaderless_ = false;  // a regular file of ours, not standard output
  std::string record_;               // reused for every frame
};

// The frame libpcap gave with `header` and `bytes`, of link type `linkType`.
CapturedFrame FrameOf(const pcap_pkthdr& header, const unsigned char* bytes, int linkType);

// Saves `frames` as the pcap file `path`, whole or not at all: they are
// written to a new file beside it, which takes the name `path` (replacing a
// file of that name) only once every frame is on the disk. Frames of one link
// type are saved as they are; frames of several, which one pcap file cannot
// hold, are saved as raw IP (AsRawIpFrame) and `rawIp` is set. Returns 0 or
// the errno value; on failure nothing is left beside `path`.
int SavePcapFile(const std::string& path, std::span<const CapturedFrame> frames, bool& rawIp);

}  // namespace tarvelin
