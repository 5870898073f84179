// SPDX-License-Identifier: GPL-2.0-or-later

#include <optional>
#include <string>
#include <vector>

#include "capture/live_capture.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "core/text.h"
#include "platform/interfaces.h"
#include "platform/translation.h"

namespace tarvelin::cli {
namespace {

// The interfaces -D numbers, in its order: the system's, then all of them
// at once ("any"). None when the system's cannot be read.
std::vector<NetworkInterface> ListedInterfaces() {
  std::vector<NetworkInterface> interfaces = NumberedInterfaces(ReadNetworkInterfaces());
  if (interfaces.empty()) return interfaces;
  NetworkInterface all;
  all.name = kAllInterfaces;
  all.administrativelyUp = true;
  all.running = true;
  interfaces.push_back(std::move(all));
  return interfaces;
}

std::string JoinedByCommas(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

// "2.eth0 (192.0.2.5, fe80::1) [Up, Running]": the number, the name (escaped),
// the IPv4 then the IPv6 addresses, and the flags that are set.
std::string InterfaceLine(std::size_t number, const NetworkInterface& interface) {
  std::string line = std::to_string(number) + '.' + EscapeForTerminal(interface.name);
  std::vector<std::string> addresses = interface.addresses;
  for (const Ipv6Address& address : interface.ipv6Addresses) {
    addresses.push_back(Ipv6Text(address));
  }
  if (!addresses.empty()) line += " (" + JoinedByCommas(addresses) + ')';
  std::vector<std::string> flags;
  if (interface.administrativelyUp) flags.emplace_back("Up");
  if (interface.running) flags.emplace_back("Running");
  if (interface.loopback) flags.emplace_back("Loopback");
  if (!flags.empty()) line += " [" + JoinedByCommas(flags) + ']';
  return line + '\n';
}

}  // namespace

int RunListInterfaces(const Options&) {
  const std::vector<NetworkInterface> interfaces = ListedInterfaces();
  if (interfaces.empty()) {
    Tell(Translate("tarvelin-cli", "не удаётся прочитать список интерфейсов"));
    return 1;
  }
  std::string out;
  for (std::size_t i = 0; i < interfaces.size(); ++i) out += InterfaceLine(i + 1, interfaces[i]);
  return PrintToStandardOutput(
      out, Translate("tarvelin-cli", "не удаётся записать в стандартный вывод: %1"));
}

std::optional<std::string> InterfaceOfNumber(const std::string& text, int& status) {
  status = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const std::vector<NetworkInterface> interfaces = ListedInterfaces();
  // An interface whose name is all digits keeps its name.
  for (const NetworkInterface& interface : interfaces) {
    if (interface.name == text) return std::nullopt;
  }
  const std::size_t digits = text.find_first_not_of('0');
  const std::string number = digits == std::string::npos ? "0" : text.substr(digits);
  if (number == "0") {
    Tell(Translate("tarvelin-cli",
                   "параметр -i: интерфейсы нумеруются с 1 (список: tarvelin-cli -D)"));
    status = 2;
    return std::nullopt;
  }
  // Past the list: longer than any count, or larger than it.
  const std::string count = std::to_string(interfaces.size());
  if (number.size() > count.size() || (number.size() == count.size() && number > count)) {
    Tell(Substitute(Translate("tarvelin-cli",
                              "параметр -i: интерфейса с номером %1 нет, их %2 (список: "
                              "tarvelin-cli -D)"),
                    {number, count}));
    status = 2;
    return std::nullopt;
  }
  return interfaces[std::stoul(number) - 1].name;
}

}  // namespace tarvelin::cli
