// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/filter.h"

#include <algorithm>

#include "core/text.h"

namespace tarvelin {

namespace {

bool HasColon(std::string_view text) { return text.find(':') != std::string_view::npos; }

// Whether the trimmed address text is one of `own`.
bool IsOwnIpv6(std::string_view address, const std::vector<Ipv6Address>& own) {
  if (own.empty()) return false;
  const std::string_view text = TrimControls(address);
  if (!HasColon(text)) return false;
  const auto parsed = ParseIpv6(text);
  return parsed && std::find(own.begin(), own.end(), *parsed) != own.end();
}

}  // namespace

bool AddressMatch(std::string_view address, std::string_view editText) {
  const std::string_view a = TrimControls(address);
  const std::string_view b = TrimControls(editText);
  if (a == b) return true;
  if (!HasColon(a) || !HasColon(b)) return false;
  const auto first = ParseIpv6(a);
  if (!first) return false;
  const auto second = ParseIpv6(b);
  return second && *first == *second;
}

bool AddressCanMatch(std::string_view editText) {
  const std::string_view text = TrimControls(editText);
  if (HasColon(text)) return ParseIpv6(text).has_value();
  int parts = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t dot = std::min(text.find('.', at), text.size());
    const std::string_view part = text.substr(at, dot - at);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || ++parts > 4) return false;
    at = dot + 1;
  }
  return parts == 4;
}

ShowDecision DecideShow(const FilterSettings& settings, std::string_view sourceIP,
                        std::string_view destIP) {
  if (!settings.display) return ShowDecision::kHide;
  switch (settings.mode) {
    case FilterMode::kAll:
      return ShowDecision::kReport;
    case FilterMode::kOutgoing: {
      const auto own = [&](const std::string& address) { return AddressMatch(sourceIP, address); };
      const bool ownIpv4 = settings.remoteIpv4 ? std::any_of(settings.remoteIpv4->begin(),
                                                             settings.remoteIpv4->end(), own)
                                               : own(settings.localIP);
      return ownIpv4 || IsOwnIpv6(sourceIP, settings.ownIpv6) ? ShowDecision::kReport
                                                              : ShowDecision::kHide;
    }
    case FilterMode::kFromTo:
      return AddressMatch(sourceIP, settings.from) && AddressMatch(destIP, settings.to)
                 ? ShowDecision::kReport
                 : ShowDecision::kHide;
    case FilterMode::kBetween:
      if ((AddressMatch(sourceIP, settings.first) && AddressMatch(destIP, settings.second)) ||
          (AddressMatch(sourceIP, settings.second) && AddressMatch(destIP, settings.first))) {
        return ShowDecision::kHeaderAndReport;
      }
      return ShowDecision::kHide;
  }
  return ShowDecision::kHide;
}

}  // namespace tarvelin
