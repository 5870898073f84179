// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// Converts `text` from the character set `from` to `to` (iconv names). A
// character that `to` cannot hold, and a byte sequence that is not valid in
// `from`, become one "?" each. ASCII text comes back unchanged without a
// conversion; so does all text when the system has no such conversion and
// both sets are the same, else its non-ASCII characters become "?".
std::string ConvertText(std::string_view text, const char* from, const char* to);

// Converts UTF-8 text to Windows-1251, the code page of the packet log.
// ASCII text comes back as it is, without a copy when it is moved in.
std::string Utf8ToWindows1251(std::string utf8);

// Text in the character set `codeset` (as nl_langinfo(CODESET) names it) as
// UTF-8; text that already is UTF-8 comes back as it is.
std::string LocaleTextToUtf8(std::string_view text, const char* codeset);

}  // namespace tarvelin
