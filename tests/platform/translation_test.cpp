// SPDX-License-Identifier: GPL-2.0-or-later
// The catalogue as the programs without Qt read it, and the user's language
// as the environment names it.
#include "platform/translation.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

// Texts whose markup in the catalogue file has to be read back exactly.
TEST(Translate, GivesTheCataloguesEnglishByContextAndText) {
  struct Case {
    const char* context;
    const char* source;
    const char* english;
  } cases[] = {
      {"ErrorReport", "Ошибка: ", "Error: "},
      {"HelperSource", "сигнал %1", "signal %1"},
      {"tarvelin::TForm1", "&Выход", "E&xit"},
      {"tarvelin::TForm1", "Нет списка процессов! Нажмите кнопку <Выдать>",
       "No process list! Press the <Process list> button"},
      {"tarvelin::TForm1",
       "Сетевые интерфейсы не обнаружены.\r\nПродолжение работы программы не возможно.",
       "No network interfaces were found.\r\nThe program cannot go on working."},
      {"tarvelin-cli", "выражение фильтра '%1': %2", "filter expression '%1': %2"},
      {"tarvelin::TForm4", "Сайт программы:", "Program's web site:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Translate(c.context, c.source, Language::kEnglish), c.english) << c.source;
    EXPECT_EQ(Translate(c.context, c.source, Language::kRussian), c.source);
  }
  // Not in the catalogue, or under another context: the text as it is.
  EXPECT_EQ(Translate("tarvelin-cli", "нет такого текста", Language::kEnglish),
            "нет такого текста");
  EXPECT_EQ(Translate("tarvelin-cli", "Ошибка: ", Language::kEnglish), "Ошибка: ");
}

TEST(UiLanguageFromEnvironment, ReadsLanguageThenTheLocaleOfMessages) {
  struct Case {
    std::map<std::string, std::string> variables;
    const char* language;
  } cases[] = {
      {{}, ""},
      {{{"LANG", "ru_RU.UTF-8"}}, "ru_RU.UTF-8"},
      {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, "en_GB.UTF-8"},
      {{{"LC_ALL", "C"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "C"},
      {{{"LC_ALL", ""}, {"LANG", "de_DE"}}, "de_DE"},  // empty is unset
      {{{"LANGUAGE", "en:ru"}, {"LC_ALL", "ru_RU.UTF-8"}}, "en"},
      {{{"LANGUAGE", ""}, {"LANG", "ru_RU.UTF-8"}}, "ru_RU.UTF-8"},
      {{{"LANGUAGE", ":en"}, {"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LANGUAGE", ":en"}, {"LANG", "C.UTF-8"}}, "en"},
      {{{"LANGUAGE", ".UTF-8:_RU:ru"}, {"LANG", "en_US"}}, "ru"},
      {{{"LANGUAGE", ":"}, {"LANG", "C"}}, "C"},
  };
  for (const Case& c : cases) {
    const std::string found = UiLanguageFromEnvironment([&c](const char* name) -> const char* {
      const auto it = c.variables.find(name);
      return it == c.variables.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(found, c.language) << testing::PrintToString(c.variables);
  }
}

}  // namespace
}  // namespace tarvelin
