// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/translation.h"

#include <atomic>
#include <cstddef>

#include "platform/message_catalogue.h"

namespace tarvelin {
namespace {

// -1 until the language is known, else the Language.
std::atomic<int> programLanguage{-1};

std::string NonEmpty(const char* value) { return value != nullptr ? value : ""; }

bool NamesNoLanguage(std::string_view entry) {
  return entry.empty() || entry.find_first_of("_-.@") == 0;
}

bool IsPosixLocale(std::string_view name) {
  const std::string_view language = name.substr(0, name.find_first_of("_-.@"));
  return language.empty() || language == "C" || language == "POSIX" || language == "c" ||
         language == "posix";
}

}  // namespace

std::string UiLanguageFromEnvironment(const std::function<const char*(const char*)>& variable) {
  std::string messages;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    messages = NonEmpty(variable(name));
    if (!messages.empty()) break;
  }
  const std::string list = NonEmpty(variable("LANGUAGE"));
  if (list.empty()) return messages;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) {
      if (!IsPosixLocale(messages)) return messages;
    } else if (!NamesNoLanguage(entry)) {
      return entry;
    }
  }
  return messages;
}

Language ProgramLanguage() {
  int known = programLanguage.load();
  if (known < 0) {
    known = static_cast<int>(LanguageOfLocale(UiLanguageFromEnvironment()));
    int unknown = -1;
    // A language set meanwhile is kept.
    if (!programLanguage.compare_exchange_strong(unknown, known)) known = unknown;
  }
  return static_cast<Language>(known);
}

void SetProgramLanguage(Language language) { programLanguage.store(static_cast<int>(language)); }

std::string Translate(std::string_view context, std::string_view source, Language language) {
  if (language == Language::kEnglish) {
    for (const CatalogueEntry& entry : EnglishCatalogue()) {
      if (entry.source == source && entry.context == context) return std::string(entry.translation);
    }
  }
  return std::string(source);
}

std::string Translate(std::string_view context, std::string_view source) {
  return Translate(context, source, ProgramLanguage());
}

}  // namespace tarvelin
