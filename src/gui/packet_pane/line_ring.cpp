// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/packet_pane/line_ring.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace tarvelin {

void LineRing::grow(int needed) {
  if (static_cast<std::size_t>(needed) <= buf_.size()) return;
  std::size_t capacity = std::bit_ceil(static_cast<std::size_t>(std::max(needed, 64)));
  std::vector<PaneLine> bigger(capacity);
  for (int i = 0; i < size_; ++i) bigger[i] = std::move((*this)[i]);
  buf_.swap(bigger);
  mask_ = capacity - 1;
  head_ = 0;
}

void LineRing::pushBack(PaneLine line) {
  grow(size_ + 1);
  buf_[(head_ + size_) & mask_] = std::move(line);
  ++size_;
}

void LineRing::popFront() {
  buf_[head_] = PaneLine{};
  head_ = static_cast<int>((head_ + 1) & mask_);
  --size_;
}

void LineRing::insertSlots(int at, int count) {
  if (count <= 0) return;
  grow(size_ + count);
  size_ += count;
  for (int i = size_ - 1; i >= at + count; --i) (*this)[i] = std::move((*this)[i - count]);
  for (int i = at; i < at + count; ++i) (*this)[i] = PaneLine{};
}

void LineRing::erase(int at, int count) {
  if (count <= 0) return;
  if (at == 0) {
    for (int i = 0; i < count; ++i) popFront();
    return;
  }
  for (int i = at; i + count < size_; ++i) (*this)[i] = std::move((*this)[i + count]);
  for (int i = size_ - count; i < size_; ++i) (*this)[i] = PaneLine{};
  size_ -= count;
}

void LineRing::clear() {
  std::vector<PaneLine>().swap(buf_);
  mask_ = 0;
  head_ = 0;
  size_ = 0;
}

}  // namespace tarvelin
