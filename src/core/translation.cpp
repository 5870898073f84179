// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/translation.h"

#include <algorithm>
#include <cctype>

namespace tarvelin {

Language LanguageOfLocale(std::string_view name, Language unnamed) {
  // The language is what comes before the territory, code set or modifier.
  const std::string_view language = name.substr(0, name.find_first_of("_-.@"));
  auto is = [language](std::string_view other) {
    return std::equal(
        language.begin(), language.end(), other.begin(), other.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  };
  if (is("ru")) return Language::kRussian;
  if (language.empty() || is("c") || is("posix")) return unnamed;
  return Language::kEnglish;
}

std::string Substitute(std::string_view text, std::initializer_list<std::string_view> arguments) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const auto index = static_cast<std::size_t>(next - '1');
    if (text[i] == '%' && next >= '1' && next <= '9' && index < arguments.size()) {
      result.append(*(arguments.begin() + index));
      ++i;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

}  // namespace tarvelin
