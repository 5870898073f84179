// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/wake_event.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tarvelin {

WakeEvent::WakeEvent() : WakeEvent(std::nothrow) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeEvent::WakeEvent(std::nothrow_t) noexcept : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeEvent::Signal() noexcept {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // Only a counter at its limit refuses, and that is readable already.
  [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

void WakeEvent::Clear() noexcept {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const auto read = ::read(fd_, &count, sizeof count);
}

}  // namespace tarvelin
