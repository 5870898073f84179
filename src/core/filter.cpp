#include "core/filter.h"

namespace tarvelin {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

}  // namespace

bool AddressMatch(std::string_view address, std::string_view editText) {
  return Trimmed(address) == Trimmed(editText);
}

ShowDecision DecideShow(const FilterSettings& settings, std::string_view sourceIP,
                        std::string_view destIP) {
  if (!settings.display) return ShowDecision::kHide;
  switch (settings.mode) {
    case FilterMode::kAll:
      return ShowDecision::kReport;
    case FilterMode::kOutgoing:
      return AddressMatch(sourceIP, settings.localIP) ? ShowDecision::kReport : ShowDecision::kHide;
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
