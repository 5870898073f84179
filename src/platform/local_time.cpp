#include "platform/local_time.h"

#include <cstring>

#include <iconv.h>
#include <langinfo.h>

namespace tarvelin {

namespace {

// Text in the locale's character set as UTF-8 (most locales already are).
std::string LocaleToUtf8(const std::string& text) {
  const char* codeset = nl_langinfo(CODESET);
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0) return text;
  const iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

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
  return LocaleToUtf8(std::string(buffer, length));
}

std::string TimeOfDayNow() { return FormatTimeOfDay(std::time(nullptr), LongTimeFormat()); }

}  // namespace tarvelin
