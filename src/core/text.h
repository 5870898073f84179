// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// `text` without the characters of code 0 to 32 at either end; those inside
// stay.
constexpr std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// `text` as a terminal may be given it on one line: every byte of code 0 to
// 31 and 127, every byte of invalid UTF-8 and each byte of the characters
// U+0080 to U+009F (which terminals take as controls too) written as \xNN,
// two upper-case hexadecimal digits; every other character, valid UTF-8 in
// any language, stays as it is.
std::string EscapeForTerminal(std::string_view text);

}  // namespace tarvelin
