// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/report.h"

namespace tarvelin {

std::string ErrorReport(std::string_view description) {
  while (!description.empty()) {
    const auto last = static_cast<unsigned char>(description.back());
    if (last != '.' && last > 32) break;
    description.remove_suffix(1);
  }
  std::string text(kErrorReportPrefix);
  text.append(description);
  return text;
}

}  // namespace tarvelin
