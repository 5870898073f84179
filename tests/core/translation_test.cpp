// SPDX-License-Identifier: GPL-2.0-or-later
// The language rule and the filling in of translated texts.
#include "core/translation.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(LanguageOfLocale, RussianForRussianAndThePosixLocaleEnglishForTheRest) {
  struct Case {
    const char* name;
    Language language;
  } cases[] = {
      {"", Language::kRussian},
      {"C", Language::kRussian},
      {"C.UTF-8", Language::kRussian},
      {"POSIX", Language::kRussian},
      {"ru", Language::kRussian},
      {"ru_RU.UTF-8", Language::kRussian},
      {"ru-Cyrl-RU", Language::kRussian},
      {"RU", Language::kRussian},
      {"ru@x", Language::kRussian},
      {".UTF-8", Language::kRussian},
      {"en", Language::kEnglish},
      {"en-US", Language::kEnglish},
      {"de_DE.UTF-8", Language::kEnglish},
      {"uk_UA", Language::kEnglish},
      {"rue_UA", Language::kEnglish},
      {"r", Language::kEnglish},
      {"Cy", Language::kEnglish},
      {"und", Language::kEnglish},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageOfLocale(c.name), c.language) << c.name;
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
