// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/system_error.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <mutex>

#include <langinfo.h>

#include "platform/charset.h"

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
  return LocaleTextToUtf8(text, charset);
}

}  // namespace tarvelin
