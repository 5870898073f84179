// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/captured_frame.h"

namespace tarvelin {

// A pcapng file read through libwiretap, for the files libpcap refuses because
// their interfaces differ (in link type, in snap length): each frame comes with
// the link type of its own interface.
class WiretapFile {
 public:
  WiretapFile();
  WiretapFile(const WiretapFile&) = delete;
  WiretapFile& operator=(const WiretapFile&) = delete;
  ~WiretapFile();

  // Opens `path` ("-" for standard input, read from where it stands) as a
  // pcapng file. Returns why it cannot (also in SystemError()).
  std::optional<std::string> Open(const std::string& path);

  enum class Next { kFrame, kEnd, kError };
  // Reads the next frame: its captured bytes, valid until the next call, its
  // link type (a DLT value; -1 for one StripLinkLayer does not know), time
  // stamp and length on the wire.
  Next NextFrame(CapturedFrame& frame);
  // At kError: what went wrong, and whether it is that the file is cut short.
  const std::string& Error() const { return error_; }
  bool CutShort() const { return cutShort_; }
  // After a failed Open() or at kError: the system's error number when the
  // system refused, 0 when libwiretap did.
  int SystemError() const { return systemError_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string error_;
  bool cutShort_ = false;
  int systemError_ = 0;
};

}  // namespace tarvelin
