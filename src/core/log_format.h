// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"

namespace tarvelin {

// One entry of the packet log: CR LF, the time of day, CR LF, the text as it
// is (nothing is added after it).
std::string LogEntry(std::string_view timeOfDay, std::string_view text);

// The texts that logging one report writes, one entry each, in this order:
// the IP header text (when `ipHeader`), the TCP header text (when
// `tcpHeader`; empty for a datagram that is not TCP), the report.
std::vector<std::string_view> LoggedTexts(const ReportTexts& texts, bool ipHeader, bool tcpHeader);

// The message of an I/O error of creating the log file, by the meaning of
// the system error `errnoValue`: "Invalid filename" when the way to the file
// is missing or its name unusable, "Too many open files", "File access
// denied", or "I/O error N" with the number. ("File not found" names a
// missing file, which creating one never meets.)
std::string IoErrorMessage(int errnoValue);

// An error's text as the error box shows it: a full stop appended when the
// last character sorts after the full stop.
std::string ErrorBoxText(std::string message);

}  // namespace tarvelin
