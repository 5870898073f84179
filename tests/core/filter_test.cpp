// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/filter.h"

#include <string>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(AddressMatch, TrimsCodesUpTo32AndComparesBytes) {
  struct Case {
    std::string address, edit;
    bool match;
  } cases[] = {
      {"       10.0.0.1", "10.0.0.1", true},
      {"       10.0.0.1", "  10.0.0.1\t\r\n", true},
      {std::string("10.0.0.1\0", 9), std::string("\x01\x1F 10.0.0.1 \x20", 13), true},
      {"       10.0.0.1", "10.0.0.01", false},  // no parsing
      {"       10.0.0.1", "localhost", false},  // no lookup
      {"       10.0.0.1", "10.0.0.1.", false},
      {"       10.0.0.1", "10.0.0.10", false},
      {"       10.0.0.1", "10.0.0", false},
      {"       10.0.0.1", "", false},
      {"", "   ", true},  // a blank box matches only an empty text
      {"", "", true},
      {"  10.0.0.1", "10. 0.0.1", false},  // inner blanks count
      {"\xC0.0.0.1", "\xC0.0.0.1", true},  // bytes above 127 are not trimmed
      {"\x7F"
       "10.0.0.1",
       "10.0.0.1", false},  // 127 is not trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressMatch(c.address, c.edit), c.match)
        << "'" << c.address << "' '" << c.edit << "'";
    EXPECT_EQ(AddressMatch(c.edit, c.address), c.match) << "the match is symmetric";
  }
}

// Only the form reports print addresses in can ever match one.
TEST(AddressCanMatch, OnlyTheFormReportsPrint) {
  struct Case {
    std::string edit;
    bool can;
  } cases[] = {
      {"10.0.0.1", true},   {" 255.255.255.255\t", true}, {"0.0.0.0", true},
      {"10.0.0.01", false}, {"10.0.0.256", false},        {"10.0.0", false},
      {"10.0.0.1.", false}, {".10.0.0.1", false},         {"10.0.0.1.5", false},
      {"10..0.1", false},   {"example.com", false},       {"", false},
      {"10.0.0.1 ", true},  {"10. 0.0.1", false},         {"1000.0.0.1", false},
      {"+1.0.0.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressCanMatch(c.edit), c.can) << "'" << c.edit << "'";
}

constexpr const char* kA = "       10.0.0.1";
constexpr const char* kB = "    192.168.1.2";
constexpr const char* kC = "        8.8.8.8";

TEST(DecideShow, FourModesAndTheDisplayOption) {
  const auto kHide = ShowDecision::kHide;
  const auto kReport = ShowDecision::kReport;
  const auto kBoth = ShowDecision::kHeaderAndReport;
  struct Case {
    const char* what;
    FilterSettings settings;
    const char* source;
    const char* dest;
    ShowDecision decision;
  } cases[] = {
      {"all", {FilterMode::kAll, true, "", "", "", "", ""}, kA, kB, kReport},
      {"all, error report", {FilterMode::kAll, true, "", "", "", "", ""}, "", "", kReport},
      {"all, display off", {FilterMode::kAll, false, "", "", "", "", ""}, kA, kB, kHide},
      {"all ignores the between pair",
       {FilterMode::kAll, true, "", "", "", "10.0.0.1", "192.168.1.2"},
       kA,
       kB,
       kReport},
      {"outgoing, own source",
       {FilterMode::kOutgoing, true, "10.0.0.1", "", "", "", ""},
       kA,
       kB,
       kReport},
      {"outgoing, incoming",
       {FilterMode::kOutgoing, true, "10.0.0.1", "", "", "", ""},
       kB,
       kA,
       kHide},
      {"outgoing, display off",
       {FilterMode::kOutgoing, false, "10.0.0.1", "", "", "", ""},
       kA,
       kB,
       kHide},
      {"outgoing, no own address, error",
       {FilterMode::kOutgoing, true, "", "", "", "", ""},
       "",
       "",
       kReport},
      {"from-to, forward",
       {FilterMode::kFromTo, true, "", " 10.0.0.1 ", "192.168.1.2", "", ""},
       kA,
       kB,
       kReport},
      {"from-to, backward",
       {FilterMode::kFromTo, true, "", "10.0.0.1", "192.168.1.2", "", ""},
       kB,
       kA,
       kHide},
      {"from-to, other dest",
       {FilterMode::kFromTo, true, "", "10.0.0.1", "192.168.1.2", "", ""},
       kA,
       kC,
       kHide},
      {"from-to, blank dest",
       {FilterMode::kFromTo, true, "", "10.0.0.1", "", "", ""},
       kA,
       kB,
       kHide},
      {"from-to, both blank, error",
       {FilterMode::kFromTo, true, "", "", "", "", ""},
       "",
       "",
       kReport},
      {"from-to, display off",
       {FilterMode::kFromTo, false, "", "10.0.0.1", "192.168.1.2", "", ""},
       kA,
       kB,
       kHide},
      {"between, forward",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "192.168.1.2"},
       kA,
       kB,
       kBoth},
      {"between, backward",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "192.168.1.2"},
       kB,
       kA,
       kBoth},
      {"between, third party",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "192.168.1.2"},
       kA,
       kC,
       kHide},
      {"between, same address",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "10.0.0.1"},
       kA,
       kA,
       kBoth},
      {"between, one end only",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "10.0.0.1"},
       kA,
       kB,
       kHide},
      {"between, both blank, error",
       {FilterMode::kBetween, true, "", "", "", "", ""},
       "",
       "",
       kBoth},
      {"between, display off",
       {FilterMode::kBetween, false, "", "", "", "10.0.0.1", "192.168.1.2"},
       kA,
       kB,
       kHide},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideShow(c.settings, c.source, c.dest), c.decision) << c.what;
  }
}

}  // namespace
}  // namespace tarvelin
