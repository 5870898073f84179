// SPDX-License-Identifier: GPL-2.0-or-later
// The connection list's order of names: the locale's collation, case ignored.
#include "platform/collation.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/process_names.h"

namespace tarvelin {
namespace {

using test::kProcessNamesInListOrder;

std::vector<std::string> Sorted(const LocaleCollator& collator, std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return collator.Less(a, b); });
  return names;
}

std::vector<std::string> Reversed(std::vector<std::string> names) {
  std::reverse(names.begin(), names.end());
  return names;
}

// Locales compiled from the system's sources into a folder of the test's own,
// found through LOCPATH; removed at the end.
class BuiltLocales : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvelin-locales-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* previous = std::getenv("LOCPATH");
    if (previous) previous_ = previous;
    hadPrevious_ = previous != nullptr;
  }
  void TearDown() override {
    if (hadPrevious_)
      setenv("LOCPATH", previous_.c_str(), 1);
    else
      unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Builds `source` (as /usr/share/i18n/locales names it) in UTF-8; false
  // when the system cannot.
  bool Build(const std::string& source) {
    if (!std::filesystem::exists("/usr/share/i18n/locales/" + source)) return false;
    const std::string command = "localedef -i " + source + " -f UTF-8 " + dir_.string() + "/" +
                                source + ".UTF-8 >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;
    setenv("LOCPATH", dir_.c_str(), 1);
    return true;
  }

 private:
  std::filesystem::path dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

TEST(LocaleCollator, OrdersNamesWithoutRegardToCase) {
  const LocaleCollator collator("C.UTF-8");
  ASSERT_TRUE(collator.HasLocale());
  EXPECT_EQ(Sorted(collator, Reversed(kProcessNamesInListOrder)), kProcessNamesInListOrder);
  EXPECT_EQ(collator.Compare("Xorg", "xorg"), 0);
  // Beyond ASCII: "браузер" before "Яндекс", though "Я" comes first by bytes.
  EXPECT_TRUE(collator.Less("браузер", "Яндекс"));
  EXPECT_FALSE(collator.Less("Яндекс", "браузер"));
}

TEST(LocaleCollator, ABrokenNameIsOrderedStill) {
  const LocaleCollator collator("C.UTF-8");
  // A lone continuation byte and a cut sequence count as U+FFFD, after every
  // letter; the order stays a strict one.
  const std::string broken = "a\x80z", cut = "\xD0";
  EXPECT_TRUE(collator.Less("abc", broken));
  EXPECT_TRUE(collator.Less("zoom", cut));
  EXPECT_FALSE(collator.Less(cut, cut));
  EXPECT_EQ(collator.Compare(std::string("\xC0\x80"), std::string("\xEF\xBF\xBD\xEF\xBF\xBD")), 0)
      << "an overlong form is two broken bytes";
}

TEST(LocaleCollator, AnUnknownLocaleFallsBackToCWithUtf8) {
  const LocaleCollator collator("xx_NOWHERE.UTF-8");
  EXPECT_FALSE(collator.HasLocale());
  EXPECT_EQ(Sorted(collator, Reversed(kProcessNamesInListOrder)), kProcessNamesInListOrder);
}

TEST_F(BuiltLocales, FollowTheLanguageOfTheLocaleTheEnvironmentSets) {
  if (!Build("en_US") || !Build("ru_RU"))
    GTEST_SKIP() << "localedef or the locale sources (Debian's locales) are missing";
  for (const char* name : {"en_US.UTF-8", "ru_RU.UTF-8"}) {
    const LocaleCollator collator(name);
    ASSERT_TRUE(collator.HasLocale()) << name;
    EXPECT_EQ(Sorted(collator, Reversed(kProcessNamesInListOrder)), kProcessNamesInListOrder)
        << name;
  }
  // "élan" comes after "zoom" by character codes, before it by language.
  EXPECT_FALSE(LocaleCollator("C.UTF-8").Less("élan", "zoom"));
  EXPECT_TRUE(LocaleCollator("en_US.UTF-8").Less("élan", "zoom"));

  // The environment's locale, as tarvelin-cli takes it.
  const char* previous = std::getenv("LC_ALL");
  const std::string kept = previous ? previous : "";
  setenv("LC_ALL", "en_US.UTF-8", 1);
  const LocaleCollator fromEnvironment;
  if (previous)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_TRUE(fromEnvironment.HasLocale());
  EXPECT_TRUE(fromEnvironment.Less("élan", "zoom"));
}

}  // namespace
}  // namespace tarvelin
