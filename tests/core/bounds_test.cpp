// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/bounds.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/connection_rows.h"
#include "core/tcp_state.h"
#include "core/text.h"

namespace tarvelin {
namespace {

std::vector<std::string> SubItems(const ConnectionRow& row) {
  return std::vector<std::string>(row.begin() + 1, row.end());
}

TEST(RemoteAddressFromRow, RowsOfTheListGiveTheirRemoteAddress) {
  // A row of every state: the remote address is column 5 whatever the
  // process, the ports or the state text.
  for (std::uint32_t state = 1; state <= 12; ++state) {
    const ConnectionRow row = {"firefox-esr", "TCP",         "51234",
                               "443",         "192.168.1.5", TcpStateToText(state)};
    EXPECT_EQ(RemoteAddressFromRow(SubItems(row)), "192.168.1.5") << "state " << state;
  }
}

TEST(RemoteAddressFromRow, TableOfRows) {
  const struct {
    const char* what;
    std::vector<std::string> subItems;
    const char* address;
  } kCases[] = {
      {"listening row", {"TCP", "22", "0", "0.0.0.0", "Слушает"}, "0.0.0.0"},
      {"established row", {"TCP", "80", "50000", "10.0.0.7", "Установлено"}, "10.0.0.7"},
      // The trim at the end takes the line end behind the address away.
      {"empty state column", {"TCP", "80", "50000", "10.0.0.7", ""}, ""},
      {"state column of blanks", {"TCP", "80", "50000", "10.0.0.7", "   "}, ""},
      {"no sub-items", {}, ""},
      {"too few sub-items", {"TCP", "80", "50000"}, ""},
      // Only line ends count: a sub-item with a line end of its own moves
      // the lines, exactly as the line-by-line walk says.
      {"sub-item holding a line end", {"TCP", "80\r\n1", "50000", "10.0.0.7", "Слушает"}, "50000"},
      // Blank leading lines vanish in the trims, so the walk may step past the address.
      {"empty leading sub-items",
       {"", "", "TCP", "80", "50000", "10.0.0.7", "Слушает"},
       "10.0.0.7"},
      // An empty middle sub-item: the walk lands on the last line, which has no line end.
      {"empty middle sub-item", {"TCP", "", "50000", "10.0.0.7", "Слушает"}, ""},
      {"empty middle sub-item, more lines",
       {"TCP", "", "50000", "10.0.0.7", "Слушает", "x"},
       "Слушает"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RemoteAddressFromRow(c.subItems), c.address) << c.what;
  }
}

TEST(InterfaceAddressFromItem, TableOfItems) {
  const struct {
    const char* item;
    const char* address;
  } kCases[] = {
      {"192.168.1.10 - [eth0]", "192.168.1.10"},
      {"0.0.0.0 - [wlan0]", "0.0.0.0"},
      {"10.0.0.2 - [veth-test - a peer]", "10.0.0.2"},  // the first hyphen counts
      {"  \t10.0.0.3\t - [x]", "10.0.0.3"},
      {"- [eth0]", ""},
      {"no hyphen here", ""},
      {"", ""},  // no interface item
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(InterfaceAddressFromItem(c.item), c.address) << '"' << c.item << '"';
  }
}

TEST(TrimControls, RemovesCodesUpTo32AtBothEndsOnly) {
  EXPECT_EQ(TrimControls(std::string("\x01\r\n a b \t\x1f", 10)), "a b");
  EXPECT_EQ(TrimControls(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(TrimControls(" \r\n "), "");
  // Letters beyond ASCII are kept, whatever their bytes.
  EXPECT_EQ(TrimControls(" Слушает\r\n"), "Слушает");
}

}  // namespace
}  // namespace tarvelin
