// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string_view>

namespace tarvelin {

// `text` without the characters of code 0 to 32 at either end; those inside
// stay.
constexpr std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

}  // namespace tarvelin
