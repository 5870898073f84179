#include "platform/system_error.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <mutex>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace tarvelin {
namespace {

// The user's locale for messages and character set, made once.
locale_t UserLocale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0))
      made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return made;
  }();
  return locale;
}

bool IsUtf8(const char* charset) {
  return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
}

// `text` in `charset`, converted to UTF-8; bytes that do not convert become '?'.
std::string ToUtf8(const std::string& text, const char* charset) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out;
  char chunk[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk, outPtr);
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      // An invalid or cut-off sequence: mark it and go on with the next byte.
      out.push_back('?');
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SystemErrorDescription(int code) {
  const locale_t locale = UserLocale();
  // Translations are looked up for the locale of the calling thread.
  const locale_t previous = uselocale(locale);
  char buffer[256] = {};
  // The GNU form returns the text, which is not always placed in `buffer`.
  const char* description = strerror_r(code, buffer, sizeof buffer);
  std::string text = description ? description : "";
  const char* charset = nl_langinfo_l(CODESET, locale);
  uselocale(previous);
  if (charset && *charset && !IsUtf8(charset)) text = ToUtf8(text, charset);
  return text;
}

}  // namespace tarvelin
