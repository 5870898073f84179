// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/local_time.h"

#include <cstdio>

#include <langinfo.h>

#include "platform/charset.h"

namespace tarvelin {

const std::string& LongTimeFormat() {
  static const std::string format = [] {
    const char* value = nl_langinfo(T_FMT);
    return std::string(value != nullptr && *value != '\0' ? value : "%H:%M:%S");
  }();
  return format;
}

std::string FormatTimeOfDay(std::time_t when, const std::string& format) {
  std::tm local{};
  localtime_r(&when, &local);
  char buffer[128];
  const std::size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
  return LocaleTextToUtf8(std::string_view(buffer, length), nl_langinfo(CODESET));
}

std::string FormatCaptureTime(std::int64_t seconds, std::uint32_t microseconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[96];
  if (localtime_r(&when, &local) == nullptr) {
    std::snprintf(text, sizeof text, "%lld.%06u", static_cast<long long>(seconds), microseconds);
    return text;
  }
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06u", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                microseconds % 1000000);
  return text;
}

std::string FormatIsoTime(std::int64_t seconds, std::uint32_t microseconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[96];
  if (localtime_r(&when, &local) == nullptr) {
    std::snprintf(text, sizeof text, "%lld.%06u", static_cast<long long>(seconds), microseconds);
    return text;
  }
  const long offset = local.tm_gmtoff / 60;
  const long magnitude = offset < 0 ? -offset : offset;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06u%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, microseconds % 1000000, offset < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

std::string TimeOfDayNow() { return FormatTimeOfDay(std::time(nullptr), LongTimeFormat()); }

}  // namespace tarvelin
