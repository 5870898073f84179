// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/bounds.h"

#include "core/text.h"

namespace tarvelin {

std::string RemoteAddressFromRow(const std::vector<std::string>& subItems) {
  std::string text;
  for (const std::string& item : subItems) {
    text += item;
    text += "\r\n";
  }
  text = std::string(TrimControls(text));
  for (int pass = 0; pass < 3; ++pass) {
    const std::size_t cr = text.find('\r');
    if (cr != std::string::npos) text.erase(0, cr);
    text = std::string(TrimControls(text));
  }
  const std::size_t cr = text.find('\r');
  if (cr == std::string::npos) return std::string();
  return text.substr(0, cr);
}

std::string InterfaceAddressFromItem(const std::string& itemText) {
  const std::size_t dash = itemText.find('-');
  if (dash == std::string::npos) return std::string();
  return std::string(TrimControls(std::string_view(itemText).substr(0, dash)));
}

}  // namespace tarvelin
