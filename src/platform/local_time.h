// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tarvelin {

// The locale's long time form without a date (nl_langinfo(T_FMT)), read at the
// first call and kept for the rest of the run. "%H:%M:%S" when the locale has none.
const std::string& LongTimeFormat();

// `when` as local time of day in `format` (strftime), converted to UTF-8.
std::string FormatTimeOfDay(std::time_t when, const std::string& format);

// A capture time (seconds since the epoch and microseconds) as local date
// and time: "YYYY-MM-DD HH:MM:SS.ffffff".
std::string FormatCaptureTime(std::int64_t seconds, std::uint32_t microseconds);

// A capture time as local date and time in ISO 8601 with the offset from
// UTC: "YYYY-MM-DDTHH:MM:SS.ffffff+HH:MM".
std::string FormatIsoTime(std::int64_t seconds, std::uint32_t microseconds);

// The local time of day now in the long time form.
std::string TimeOfDayNow();

}  // namespace tarvelin
