// SPDX-License-Identifier: GPL-2.0-or-later
// Where a live capture runs, as the user names it: an address or an interface.
#include "capture/capture_target.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/translation.h"

namespace tarvelin {
namespace {

TEST(CaptureTarget, FoundAmongTheInterfacesOrToldWhyNot) {
  SetProgramLanguage(Language::kRussian);  // the words as written; English is the catalogue's
  const std::vector<NetworkInterface> interfaces = {
      {"lo", 1, true, true, {"127.0.0.1"}, ""},
      {"eth0", 2, true, false, {"192.0.2.5", "192.0.2.6"}, "e1000e"},
      {"br-port", 3, true, false, {}, ""},
  };
  struct Case {
    const char* text;
    const char* bindAddress;
    const char* interfaceName;
    const char* problem;
  } cases[] = {
      {"192.0.2.6", "192.0.2.6", "", ""},
      {"127.0.0.9", "127.0.0.9", "", ""},  // the loopback interface answers for 127/8
      {"lo", "127.0.0.1", "lo", ""},
      {"eth0", "192.0.2.5", "eth0", ""},
      {"br-port", "", "br-port", ""},  // captured on by name; no address of its own
      {"192.0.2.77", "192.0.2.77", "", "нет интерфейса с адресом '192.0.2.77'"},
      {"eth9", "", "eth9", "нет интерфейса с именем 'eth9'"},
      {"192.0.2.010", "", "192.0.2.010", "нет интерфейса с именем '192.0.2.010'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CaptureTarget target = ParseCaptureTarget(c.text);
    EXPECT_EQ(FindCaptureTarget(target, interfaces), c.problem);
    EXPECT_EQ(target.bindAddress, c.bindAddress);
    EXPECT_EQ(target.interfaceName, c.interfaceName);
  }
}

}  // namespace
}  // namespace tarvelin
