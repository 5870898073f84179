// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvelin {

// The languages Tarvelin speaks. Russian is the language its texts are
// written in; the catalogue translations/tarvelin_en.ts gives them in English.
enum class Language { kRussian, kEnglish };

// The language for a locale or UI language name as the environment or the
// toolkit gives it ("ru_RU.UTF-8", "en-US", "C"): Russian for Russian,
// `unnamed` for the C/POSIX locale and a name without a language (the window
// speaks Russian there; command-line tools speak English there, by
// convention), English for every other language.
Language LanguageOfLocale(std::string_view name, Language unnamed = Language::kRussian);

// `text` with %1 ... %9 replaced by the arguments, in one pass: a %N without
// an argument, and text that an argument brings in, stay as they are.
std::string Substitute(std::string_view text, std::initializer_list<std::string_view> arguments);

// Marks a text of the catalogue's `context` where it is written; the text is
// given unchanged, and translated where it is shown.
constexpr const char* Translatable(const char* /*context*/, const char* text) { return text; }

}  // namespace tarvelin
