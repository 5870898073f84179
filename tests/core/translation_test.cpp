// SPDX-License-Identifier: GPL-2.0-or-later
// The language rule and the filling in of translated texts.
#include "core/translation.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

// The window speaks Russian where the locale names no language; a
// command-line tool speaks English there, as such tools do.
TEST(LanguageOfLocale, RussianForRussianEnglishForTheRestThePosixLocaleAsAsked) {
  constexpr Language ru = Language::kRussian;
  constexpr Language en = Language::kEnglish;
  struct Case {
    const char* name;
    Language window;       // unnamed: Russian
    Language commandLine;  // unnamed: English
  } cases[] = {
      {"", ru, en},
      {"C", ru, en},
      {"C.UTF-8", ru, en},
      {"POSIX", ru, en},
      {".UTF-8", ru, en},
      {"ru", ru, ru},
      {"ru_RU.UTF-8", ru, ru},
      {"ru-Cyrl-RU", ru, ru},
      {"RU", ru, ru},
      {"ru@x", ru, ru},
      {"en", en, en},
      {"en-US", en, en},
      {"de_DE.UTF-8", en, en},
      {"uk_UA", en, en},
      {"rue_UA", en, en},
      {"r", en, en},
      {"Cy", en, en},
      {"und", en, en},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageOfLocale(c.name), c.window) << c.name;
    EXPECT_EQ(LanguageOfLocale(c.name, Language::kEnglish), c.commandLine) << c.name;
  }
}

TEST(Substitute, FillsEachPlaceOnceAndLeavesTheRest) {
  EXPECT_EQ(Substitute("%1 of %2", {"3", "120"}), "3 of 120");
  EXPECT_EQ(Substitute("%2, %1, %2", {"a", "b"}), "b, a, b");
  EXPECT_EQ(Substitute("%1 brings %2", {"%2", "x"}), "%2 brings x") << "no second pass";
  EXPECT_EQ(Substitute("%3 and %", {"a"}), "%3 and %") << "no such argument";
  EXPECT_EQ(Substitute("100%1", {""}), "100");
  EXPECT_EQ(Substitute("%10", {"a"}), "a0") << "one digit";
}

}  // namespace
}  // namespace tarvelin
