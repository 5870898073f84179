// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// An address text matches an edit box's text when both, trimmed of every
// leading and trailing character with a code of 0 to 32, are equal byte for
// byte. Nothing is parsed or looked up.
bool AddressMatch(std::string_view address, std::string_view editText);

// Whether a report's address can ever match `editText`: trimmed as
// AddressMatch trims, it is four decimal numbers from 0 to 255 without
// leading zeros, separated by dots, the form reports print addresses in.
bool AddressCanMatch(std::string_view editText);

// The four filter modes, in the order of their radio buttons.
enum class FilterMode {
  kAll,       // "Все пакеты"
  kOutgoing,  // "Мои исходящие пакеты ": source is the own address
  kFromTo,    // "Пакеты с  IP ": from one address to another, one direction
  kBetween,   // "Пакеты между ": between two addresses, either direction
};

struct FilterSettings {
  FilterMode mode = FilterMode::kAll;
  bool display = true;        // "Показывать пакеты в окне"
  std::string localIP;        // the own address (kOutgoing)
  std::string from, to;       // kFromTo
  std::string first, second;  // kBetween
};

enum class ShowDecision {
  kHide,             // not shown, not logged
  kReport,           // the report is shown
  kHeaderAndReport,  // the IP header text, then the report (kBetween)
};

// Whether a report with these (15-character, right-aligned) address texts is shown.
ShowDecision DecideShow(const FilterSettings& settings, std::string_view sourceIP,
                        std::string_view destIP);

}  // namespace tarvelin
