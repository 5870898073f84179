// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/captured_frame.h"

namespace tarvelin {

// The frames of the reports the packet pane shows, in the order shown, kept
// while their reports are there so that they can be saved: each leaves with
// the last line of its report (dropped at the pane's bound, or cleared).
class FrameStore {
 public:
  // Keeps a copy of `frame`, whose report ends at pane line `lastLine`.
  void Add(const CapturedFrame& frame, std::int64_t lastLine);
  // Drops the frames whose reports end before pane line `firstLine`.
  void DropBefore(std::int64_t firstLine);
  std::size_t Size() const { return kept_.size(); }
  std::size_t Bytes() const { return bytes_; }  // of the frames kept
  // The frames kept, oldest first; their bytes stay valid until the next change.
  std::vector<CapturedFrame> Frames() const;

 private:
  struct Kept {
    std::vector<std::uint8_t> bytes;
    CapturedFrame frame;  // its bytes: `bytes`
    std::int64_t lastLine = 0;
  };
  std::deque<Kept> kept_;
  std::size_t bytes_ = 0;
};

}  // namespace tarvelin
