#pragma once

#include <string>

#include "platform/text_file.h"

struct pcap_pkthdr;

namespace tarvelin {

// Writes captured frames to a pcap file, buffered. A write that the system
// refuses (a full disk, a failing device) is told at once and ends the
// writing; the file then ends with the last whole frame, so what was saved
// stays readable.
class PcapFileWriter {
 public:
  // Creates `path`, or empties it, and writes the file header. Returns 0 or
  // the errno value.
  int Create(const std::string& path, int linkType, int snapLength);
  bool IsOpen() const { return file_.IsOpen(); }
  // Adds one frame. Returns 0 or the errno value of the first refused write.
  int Write(const pcap_pkthdr& header, const unsigned char* bytes);
  // Writes out what is buffered and closes the file. Returns 0 or the errno
  // value of the first refused write.
  int Close();

 private:
  TextFile file_;
  std::string record_;  // reused for every frame
};

}  // namespace tarvelin
