// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ip_address.h"

namespace tarvelin {

// An address text matches an edit box's text when both, trimmed of every
// leading and trailing character with a code of 0 to 32, are equal byte for
// byte, or when both read as IPv6 addresses (ParseIpv6) and the addresses are
// equal, however written ("2001:DB8:0::1" matches "2001:db8::1"). Nothing is
// looked up; a text without ':' is never parsed.
bool AddressMatch(std::string_view address, std::string_view editText);

// Whether a report's address can ever match `editText`: trimmed as
// AddressMatch trims, it is four decimal numbers from 0 to 255 without
// leading zeros, separated by dots, the form reports print IPv4 addresses in,
// or an IPv6 address in any form ParseIpv6 reads.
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
  // The capture interface's IPv6 addresses (kOutgoing): a report from one of
  // them is outgoing too. Its "= {}" lets an initializer list leave it out
  // without a missing-initializer warning.
  std::vector<Ipv6Address> ownIpv6 = {};
  // With a capture on another computer, the IPv4 addresses (dotted) of the
  // interface it runs on there, which take localIP's place (kOutgoing).
  std::optional<std::vector<std::string>> remoteIpv4 = {};
};

enum class ShowDecision {
  kHide,             // not shown, not logged
  kReport,           // the report is shown
  kHeaderAndReport,  // the IP header text, then the report (kBetween)
};

// Whether a report with these address texts (FSourceIP and FDestIP: IPv4
// right-aligned in 15 characters, IPv6 in 39) is shown.
ShowDecision DecideShow(const FilterSettings& settings, std::string_view sourceIP,
                        std::string_view destIP);

}  // namespace tarvelin
