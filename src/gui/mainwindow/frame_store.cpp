// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/mainwindow/frame_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvelin {

void FrameStore::Add(const CapturedFrame& frame, std::int64_t lastLine) {
  const std::size_t size = frame.bytes.size();
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size) {
    Block block;
    block.size = std::max(kBlockSize, size);
    block.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(block.size);
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  std::uint8_t* at = block.bytes.get() + block.used;
  if (size > 0) std::memcpy(at, frame.bytes.data(), size);
  Kept kept{frame, lastLine};
  kept.frame.bytes = {at, size};
  if (!frame.process.empty()) {
    auto text = processTexts_.find(frame.process);
    if (text == processTexts_.end()) text = processTexts_.emplace(frame.process, 0).first;
    ++text->second;
    kept.frame.process = text->first;  // a map's keys stay where they are
  }
  kept_.push_back(kept);
  block.used += size;
  ++block.frames;
  bytes_ += size;
}

void FrameStore::DropBefore(std::int64_t firstLine) {
  bool dropped = false;
  while (!kept_.empty() && kept_.front().lastLine < firstLine) {
    const CapturedFrame& frame = kept_.front().frame;
    bytes_ -= frame.bytes.size();
    if (!frame.process.empty()) {
      const auto text = processTexts_.find(frame.process);
      if (--text->second == 0) processTexts_.erase(text);
    }
    kept_.pop_front();
    // The oldest frame's bytes are in the oldest block.
    if (--blocks_.front().frames == 0) blocks_.pop_front();
    dropped = true;
  }
  // A pane emptied gives the memory back, not only the frames.
  if (dropped && kept_.empty()) {
    std::deque<Kept>().swap(kept_);
    std::deque<Block>().swap(blocks_);
  }
}

std::vector<CapturedFrame> FrameStore::Frames() const {
  std::vector<CapturedFrame> frames;
  frames.reserve(kept_.size());
  for (const Kept& kept : kept_) frames.push_back(kept.frame);
  return frames;
}

}  // namespace tarvelin
