// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's system services: Windows-1251, time of day, reverse
// lookup, the interface list.
#include <clocale>
#include <ctime>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/charset.h"
#include "platform/home_directory.h"
#include "platform/host_name.h"
#include "platform/interfaces.h"
#include "platform/local_time.h"

namespace tarvelin {
namespace {

TEST(Utf8ToWindows1251, ConvertsCyrillicAndMarksWhatItCannotHold) {
  struct Case {
    const char* utf8;
    const char* cp1251;
  };
  const Case cases[] = {
      {"Packet ID: 1\r\n", "Packet ID: 1\r\n"},
      {"Ошибка: ", "\xCE\xF8\xE8\xE1\xEA\xE0: "},
      {"ЁёЖж№", "\xA8\xB8\xC6\xE6\xB9"},
      {"€", "\x88"},
      {"a✓b", "a?b"},     // no place in the code page
      {"日本", "??"},     // one "?" per character, not per byte
      {"x\xFFy", "x?y"},  // not UTF-8
      {"x\xD0", "x?"},    // cut short at the end
      {"\xE2\x9C"
       "z",
       "?z"},        // cut short in the middle
      {"😀!", "?!"},  // four-byte sequence
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWindows1251(c.utf8), c.cp1251) << c.utf8;
  const std::string big(100000, 'A');
  EXPECT_EQ(Utf8ToWindows1251(big + "Ж"), big + "\xC6");
}

TEST(LocalTime, FormatsTheTimeOfDayOnly) {
  std::tm noon{};
  noon.tm_year = 124;
  noon.tm_mon = 0;
  noon.tm_mday = 2;
  noon.tm_hour = 13;
  noon.tm_min = 5;
  noon.tm_sec = 9;
  noon.tm_isdst = -1;
  const std::time_t when = std::mktime(&noon);
  EXPECT_EQ(FormatTimeOfDay(when, "%H:%M:%S"), "13:05:09");
  EXPECT_EQ(FormatTimeOfDay(when, "%I:%M:%S"), "01:05:09");
  EXPECT_FALSE(LongTimeFormat().empty());
  EXPECT_EQ(&LongTimeFormat(), &LongTimeFormat()) << "read once";
  const std::string now = TimeOfDayNow();
  EXPECT_GE(now.size(), 7u);
  EXPECT_EQ(now.find("2024"), std::string::npos);
}

TEST(ReverseLookup, NameForLoopbackEmptyForNonsense) {
  EXPECT_FALSE(ReverseLookup("127.0.0.1").empty());
  EXPECT_EQ(ReverseLookup(""), "");
  EXPECT_EQ(ReverseLookup("not an address"), "");
  EXPECT_EQ(ReverseLookup("300.1.1.1"), "");
}

TEST(HomeDirectory, ComesFromTheEnvironment) {
  const char* home = std::getenv("HOME");
  if (home == nullptr) GTEST_SKIP() << "HOME is not set";
  EXPECT_EQ(HomeDirectory(), home);
}

TEST(HomeDirectory, WithoutAnAbsoluteHomeComesFromThePasswordDatabaseNeverTheWorkingFolder) {
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr) GTEST_SKIP() << "no password entry";
  const std::string expected = entry->pw_dir;
  const char* saved = std::getenv("HOME");
  const std::string savedHome = saved != nullptr ? saved : "";
  std::vector<std::string> homes;
  unsetenv("HOME");
  homes.push_back(HomeDirectory());
  for (const char* value : {"", ".", "relative/home"}) {
    setenv("HOME", value, 1);
    homes.push_back(HomeDirectory());
  }
  if (saved != nullptr) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  EXPECT_EQ(homes, std::vector<std::string>(4, expected));
}

NetworkInterface If(std::string name, unsigned index, bool up, std::vector<std::string> addresses,
                    std::string description = {}, bool loopback = false) {
  NetworkInterface i;
  i.name = std::move(name);
  i.index = index;
  i.up = up;
  i.addresses = std::move(addresses);
  i.description = std::move(description);
  i.loopback = loopback;
  return i;
}

TEST(InterfaceList, UsableInterfacesFirstEveryAddressListed) {
  const auto items = InterfaceList({
      If("lo", 1, true, {"127.0.0.1"}, {}, true),
      If("eth0", 2, false, {"192.0.2.10"}, "e1000e"),  // down
      If("wlan0", 3, true, {}),                        // up, no address
      If("br0", 5, true, {"198.51.100.1", "198.51.100.2"}, "Uplink"),
      If("veth1", 4, true, {"203.0.113.7"}),
  });
  std::vector<std::string> text;
  for (const auto& i : items) text.push_back(i.address + " - [" + i.description + "]");
  EXPECT_EQ(text, (std::vector<std::string>{
                      "203.0.113.7 - [veth1]",
                      "198.51.100.1 - [br0 (Uplink)]",
                      "198.51.100.2 - [br0 (Uplink)]",
                      "192.0.2.10 - [eth0 (e1000e)]",
                      "0.0.0.0 - [wlan0]",
                  }));
  EXPECT_TRUE(InterfaceList({If("lo", 1, true, {"127.0.0.1"}, {}, true)}).empty());
}

TEST(ReadNetworkInterfaces, ListsThisComputersInterfacesWithoutLoopbackInTheList) {
  const auto interfaces = ReadNetworkInterfaces();
  bool sawLoopback = false;
  for (const auto& i : interfaces) {
    EXPECT_FALSE(i.name.empty());
    EXPECT_GT(i.index, 0u) << i.name;
    if (i.loopback) sawLoopback = true;
  }
  EXPECT_TRUE(sawLoopback) << "lo is reported by the system";
  for (const auto& item : InterfaceList(interfaces)) {
    EXPECT_NE(item.address.rfind("127.", 0), 0u) << item.address;
    EXPECT_NE(item.description.rfind("lo", 0) == 0 && item.description.size() == 2, true);
  }
}

}  // namespace
}  // namespace tarvelin
