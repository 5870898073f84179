// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/capture_target.h"

#include <cerrno>

#include "platform/translation.h"

namespace tarvelin {

CaptureTarget ParseCaptureTarget(const std::string& text) {
  CaptureTarget target;
  if (IsDottedAddress(text)) {
    target.bindAddress = text;
  } else {
    target.interfaceName = text;
  }
  return target;
}

std::string CaptureTargetProblem(int code, const std::string& target) {
  if (code == EADDRNOTAVAIL) {
    return Substitute(Translate("tarvelin-cli", "нет интерфейса с адресом '%1'"), {target});
  }
  if (code == ENODEV) {
    return Substitute(Translate("tarvelin-cli", "нет интерфейса с именем '%1'"), {target});
  }
  return std::string();
}

std::string FindCaptureTarget(CaptureTarget& target,
                              const std::vector<NetworkInterface>& interfaces) {
  if (target.interfaceName.empty()) {
    if (InterfaceForAddress(target.bindAddress, interfaces)) return std::string();
    return CaptureTargetProblem(EADDRNOTAVAIL, target.bindAddress);
  }
  for (const auto& interface : interfaces) {
    if (interface.name != target.interfaceName) continue;
    target.bindAddress = interface.addresses.empty() ? std::string() : interface.addresses.front();
    return std::string();
  }
  return CaptureTargetProblem(ENODEV, target.interfaceName);
}

}  // namespace tarvelin
