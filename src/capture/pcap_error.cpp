// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/pcap_error.h"

#include <locale.h>
#include <string.h>
#include <string>

namespace tarvelin {

int PcapErrorNumber(std::string_view text) {
  // Trailing blanks and a closing bracket or full stop are not part of it.
  while (!text.empty() && (text.back() == ')' || text.back() == '.' ||
                           static_cast<unsigned char>(text.back()) <= 32)) {
    text.remove_suffix(1);
  }
  const locale_t english = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (english == static_cast<locale_t>(0)) return 0;
  int found = 0;
  std::size_t longest = 0;
  for (int code = 1; code < 256; ++code) {
    const std::string_view description = strerror_l(code, english);
    if (description.empty() || description.starts_with("Unknown error")) continue;
    // The description follows ": " or "(" and ends the text.
    if (text.size() <= description.size() || !text.ends_with(description)) continue;
    const char before = text[text.size() - description.size() - 1];
    if (before != ' ' && before != '(') continue;
    // Of descriptions that end alike, the longest is meant.
    if (description.size() > longest) {
      longest = description.size();
      found = code;
    }
  }
  freelocale(english);
  return found;
}

}  // namespace tarvelin
