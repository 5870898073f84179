// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>

namespace tarvelin {

// One line of the packet pane. It keeps where it starts among the pane's
// display rows and characters, counted from the first line the pane ever
// held, so dropping the oldest lines touches nothing else.
struct PaneLine {
  QString text;
  std::int64_t row = 0;     // its first display row
  std::int64_t offset = 0;  // of its first character in the CR LF text
};

// The lines of the packet pane, oldest first, in a ring that grows up to the
// pane's bound.
class LineRing {
 public:
  int size() const { return size_; }
  PaneLine& operator[](int i) { return buf_[(head_ + i) & mask_]; }
  const PaneLine& operator[](int i) const { return buf_[(head_ + i) & mask_]; }
  PaneLine& back() { return (*this)[size_ - 1]; }
  const PaneLine& back() const { return (*this)[size_ - 1]; }
  void pushBack(PaneLine line);
  void popFront();
  // Opens `count` empty slots before index `at`, moving the lines after them.
  void insertSlots(int at, int count);
  // Removes the lines [at, at + count), moving the lines after them.
  void erase(int at, int count);
  void clear();  // also gives the memory back

 private:
  void grow(int needed);

  std::vector<PaneLine> buf_;  // capacity is a power of two
  std::size_t mask_ = 0;
  int head_ = 0;
  int size_ = 0;
};

}  // namespace tarvelin
