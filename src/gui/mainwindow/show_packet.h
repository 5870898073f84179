// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <stdexcept>
#include <string>

#include "core/filter.h"

namespace tarvelin {

class TForm1;
class TSnifferThread;

// A write to the packet log failed. Raised out of ShowPacket, it travels back
// to the capture thread through the hand-off and ends that capture quietly.
class LogWriteError : public std::runtime_error {
 public:
  explicit LogWriteError(int error);
};

// The filter settings as the main window's controls hold them now.
FilterSettings ReadFilterSettings(const TForm1& form);

// Main thread, during a capture thread's hand-off: shows the thread's current
// report in the pane when the filter lets it through, then logs it.
void ShowPacket(TForm1& form, TSnifferThread& thread);

// An error report as the window shows and logs it: its prefix in the
// window's language. Other texts are given back as they are.
std::string WindowErrorReport(const std::string& report);

// The log step for a report just shown: entries for the checked options, each
// with the time of day, in Windows-1251. Throws LogWriteError.
void LogPacket(TForm1& form, TSnifferThread& thread);

}  // namespace tarvelin
