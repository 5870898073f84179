#include "core/bounds.h"

namespace tarvelin {

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string TrimControls(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsControl(text[begin])) ++begin;
  while (end > begin && IsControl(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string RemoteAddressFromRow(const std::vector<std::string>& subItems) {
  std::string text;
  for (const std::string& item : subItems) {
    text += item;
    text += "\r\n";
  }
  text = TrimControls(text);
  for (int pass = 0; pass < 3; ++pass) {
    const std::size_t cr = text.find('\r');
    if (cr != std::string::npos) text.erase(0, cr);
    text = TrimControls(text);
  }
  const std::size_t cr = text.find('\r');
  if (cr == std::string::npos) return std::string();
  return text.substr(0, cr);
}

std::string InterfaceAddressFromItem(const std::string& itemText) {
  const std::size_t dash = itemText.find('-');
  if (dash == std::string::npos) return std::string();
  return TrimControls(itemText.substr(0, dash));
}

}  // namespace tarvelin
