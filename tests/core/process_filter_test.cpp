// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/process_filter.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(ProgramText, NameAndIdFromTheLastBracket) {
  struct Case {
    std::string_view text;
    bool named;
    std::string_view name;
    int pid;
  };
  const Case cases[] = {
      {"firefox-esr (4242)", true, "firefox-esr", 4242},
      {"Web Content (x) (17)", true, "Web Content (x)", 17},
      {"a (1)", true, "a", 1},
      {"? (9)", true, "?", 9},
      {"?", false, {}, 0},
      {"uid 1001", false, {}, 0},
      {"", false, {}, 0},
      {"(12)", false, {}, 0},
      {" (12)", false, {}, 0},
      {"name (0)", false, {}, 0},
      {"name (012)", false, {}, 0},
      {"name ()", false, {}, 0},
      {"name (12a)", false, {}, 0},
      {"name (-3)", false, {}, 0},
      {"name (99999999999)", false, {}, 0},
      {"name(12)", false, {}, 0},
      {"name (12) ", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto program = ParseProgramText(c.text);
    ASSERT_EQ(program.has_value(), c.named);
    if (!program) continue;
    EXPECT_EQ(program->name, c.name);
    EXPECT_EQ(program->pid, c.pid);
  }
}

TEST(ProcessFilter, ByIdByNameOrBoth) {
  ProcessFilter none;
  ProcessFilter byPid;
  byPid.pid = 4242;
  ProcessFilter byName;
  byName.name = "firefox-esr";
  ProcessFilter both = byName;
  both.pid = 4242;
  struct Case {
    std::string_view text;
    bool none, byPid, byName, both;
  };
  const Case cases[] = {
      {"firefox-esr (4242)", true, true, true, true},
      {"firefox-esr (4243)", true, false, true, false},
      {"firefox (4242)", true, true, false, false},
      {"firefox-esr-bin (4242)", true, true, false, false},
      {"uid 4242", true, false, false, false},
      {"?", true, false, false, false},
      {"", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(none.Matches(c.text), c.none);
    EXPECT_EQ(byPid.Matches(c.text), c.byPid);
    EXPECT_EQ(byName.Matches(c.text), c.byName);
    EXPECT_EQ(both.Matches(c.text), c.both);
  }
  EXPECT_FALSE(none.Active());
  EXPECT_TRUE(both.Active());
}

}  // namespace
}  // namespace tarvelin
