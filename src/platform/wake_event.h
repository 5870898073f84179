// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <new>

namespace tarvelin {

// A wake-up for an event loop that watches a descriptor: Signal() from any
// thread makes Fd() readable until Clear(). Neither allocates nor throws, so a
// thread may wake another at any point, also when memory has run out.
class WakeEvent {
 public:
  WakeEvent();  // throws std::system_error when the system has no descriptor to give
  // For a loop that can do without one: when the system has no descriptor to
  // give, Fd() is -1 (which poll() passes over) and Signal() and Clear() do
  // nothing.
  explicit WakeEvent(std::nothrow_t) noexcept;
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  int Fd() const { return fd_; }
  void Signal() noexcept;
  void Clear() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace tarvelin
