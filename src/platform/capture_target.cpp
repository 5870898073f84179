#include "platform/capture_target.h"

#include <cerrno>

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
  if (code == EADDRNOTAVAIL) return "no interface carries the address '" + target + "'";
  if (code == ENODEV) return "there is no interface named '" + target + "'";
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
