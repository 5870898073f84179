// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>

namespace tarvelin::test {

// How often `part` stands in `text` (overlapping places counted).
inline int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace tarvelin::test
