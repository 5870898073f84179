// SPDX-License-Identifier: GPL-2.0-or-later
// EscapeForTerminal: what a terminal may be shown of a name.
#include "core/text.h"

#include <string>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(EscapeForTerminal, EscapesControlsDelInvalidUtf8AndC1KeepsTheRest) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"eth0", "eth0"},
      {"e\x1B[31mred", "e\\x1B[31mred"},
      {"a\nb\r\t", "a\\x0Ab\\x0D\\x09"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7F", "del\\x7F"},
      {"сеть-ё €𝄞", "сеть-ё €𝄞"},                    // valid UTF-8 of 2, 3 and 4 bytes
      {"\xFF\xFE", "\\xFF\\xFE"},                    // never in UTF-8
      {"\xC3(", "\\xC3("},                           // a lead byte without its continuation
      {"\x80x", "\\x80x"},                           // a lone continuation byte
      {"\xC0\xAF", "\\xC0\\xAF"},                    // an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xE2\x82", "\\xE2\\x82"},                    // cut short at the end
      {"\xC2\x9B"
       "2J",
       "\\xC2\\x9B2J"},          // U+009B, a terminal's CSI
      {"\xC2\xA0", "\xC2\xA0"},  // U+00A0 is no control
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(EscapeForTerminal(c.text), c.shown);
  }
}

}  // namespace
}  // namespace tarvelin
