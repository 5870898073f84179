// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/mainwindow/frame_store.h"

namespace tarvelin {

void FrameStore::Add(const CapturedFrame& frame, std::int64_t lastLine) {
  Kept kept;
  kept.bytes.assign(frame.bytes.begin(), frame.bytes.end());
  kept.frame = frame;
  kept.lastLine = lastLine;
  bytes_ += kept.bytes.size();
  kept_.push_back(std::move(kept));
}

void FrameStore::DropBefore(std::int64_t firstLine) {
  bool dropped = false;
  while (!kept_.empty() && kept_.front().lastLine < firstLine) {
    bytes_ -= kept_.front().bytes.size();
    kept_.pop_front();
    dropped = true;
  }
  // A pane emptied gives the memory back, not only the frames.
  if (dropped && kept_.empty()) std::deque<Kept>().swap(kept_);
}

std::vector<CapturedFrame> FrameStore::Frames() const {
  std::vector<CapturedFrame> frames;
  frames.reserve(kept_.size());
  for (const Kept& kept : kept_) {
    CapturedFrame frame = kept.frame;
    frame.bytes = kept.bytes;
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace tarvelin
