// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/captured_frame.h"

namespace tarvelin {

// The frames of the reports the packet pane shows, in the order shown, kept
// while their reports are there so that they can be saved: each leaves with
// the last line of its report (dropped at the pane's bound, or cleared).
// Their bytes are the store's own, one after another in large blocks, and so
// are the texts of their programs, each kept once for all the frames that
// carry it (a capture has few programs and many frames).
class FrameStore {
 public:
  // Keeps a copy of `frame`, of its bytes and of its program's text (the
  // caller's may change, or go with their source, once this returns); its
  // report ends at pane line `lastLine`.
  void Add(const CapturedFrame& frame, std::int64_t lastLine);
  // Drops the frames whose reports end before pane line `firstLine`.
  void DropBefore(std::int64_t firstLine);
  std::size_t Size() const { return kept_.size(); }
  std::size_t Bytes() const { return bytes_; }  // of the frames kept
  // The frames kept, oldest first; their bytes and programs stay valid until
  // the next change.
  std::vector<CapturedFrame> Frames() const;
  // The distinct texts of the programs the frames kept carry.
  std::size_t ProcessTexts() const { return processTexts_.size(); }

  // The room of a block of bytes; a larger frame has a block of its own size.
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;  // its room
    std::size_t used = 0;
    std::size_t frames = 0;  // of those kept, whose bytes are here; never 0 between calls
  };
  struct Kept {
    CapturedFrame frame;  // its bytes: in one of blocks_; its process: a key of processTexts_
    std::int64_t lastLine = 0;
  };
  std::deque<Kept> kept_;
  std::deque<Block> blocks_;  // in the order of the frames whose bytes they hold
  std::size_t bytes_ = 0;
  // Each program's text, with the number of frames kept that carry it.
  std::map<std::string, std::size_t, std::less<>> processTexts_;
};

}  // namespace tarvelin
