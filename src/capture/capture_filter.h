// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/captured_frame.h"

namespace tarvelin {

// A capture filter: an expression in libpcap's filter language ("tcp port
// 80"), compiled once for each link type it meets and matched against
// frames as they were captured.
class CaptureFilter {
 public:
  explicit CaptureFilter(std::string expression);
  ~CaptureFilter();
  CaptureFilter(const CaptureFilter&) = delete;
  CaptureFilter& operator=(const CaptureFilter&) = delete;

  const std::string& Expression() const { return expression_; }

  // Compiles the expression for frames of `linkType` (a DLT value), unless it
  // is compiled for it already. Returns libpcap's message when it cannot be.
  std::optional<std::string> Prepare(int linkType);

  // Whether `frame` passes. A frame of a link type the expression cannot be
  // compiled for does not; Failure() then tells why. One thread at a time.
  bool Matches(const CapturedFrame& frame);

  // libpcap's message for the first link type the expression could not be
  // compiled for by Matches(). Any thread.
  std::optional<std::string> Failure() const;

 private:
  struct Program;
  Program* ProgramFor(int linkType);

  std::string expression_;
  std::vector<std::unique_ptr<Program>> programs_;  // one for each link type met
  Program* last_ = nullptr;                         // the one used last
  std::atomic<bool> failed_{false};
  mutable std::mutex failureMutex_;
  std::optional<std::string> failure_;
};

// The version of libpcap that reads capture files and filters, as it tells it.
std::string LibpcapVersion();

}  // namespace tarvelin
