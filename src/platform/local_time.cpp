#include "platform/local_time.h"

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

std::string TimeOfDayNow() { return FormatTimeOfDay(std::time(nullptr), LongTimeFormat()); }

}  // namespace tarvelin
