#include "core/filter.h"

#include "core/text.h"

namespace tarvelin {

bool AddressMatch(std::string_view address, std::string_view editText) {
  return TrimControls(address) == TrimControls(editText);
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
