// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "core/translation.h"

namespace tarvelin {

// The user's first UI language as the environment names it, read the way the
// windows' toolkit reads it: the first entry of LANGUAGE (a list separated by
// colons; an empty entry stands for the locale below unless that is C, an
// entry without a language is passed over), else the locale of messages:
// LC_ALL, else LC_MESSAGES, else LANG. Empty when none is set.
std::string UiLanguageFromEnvironment(const std::function<const char*(const char*)>& variable =
                                          [](const char* name) { return std::getenv(name); });

// The language the program speaks: the one given to SetProgramLanguage, else
// LanguageOfLocale(UiLanguageFromEnvironment()), read at the first call.
Language ProgramLanguage();

// Sets the program's language, before any thread asks for it.
void SetProgramLanguage(Language language);

// `source`, a text of the catalogue's `context`, in `language`: its
// translation, or `source` itself in Russian or when the catalogue has none.
std::string Translate(std::string_view context, std::string_view source, Language language);

// The same in the program's language.
std::string Translate(std::string_view context, std::string_view source);

}  // namespace tarvelin
