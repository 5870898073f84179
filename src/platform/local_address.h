// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces.h"

namespace tarvelin {

// One IPv4 address of a network interface.
struct InterfaceAddress {
  std::string name;     // "eth0"
  std::string address;  // dotted IPv4 address
  bool up = false;
  bool loopback = false;
};

// The system lookups GetLocalIP is made of, so tests can replace them.
struct LocalAddressLookups {
  std::function<std::optional<std::string>()> hostName;  // none when it cannot be read
  // The IPv4 addresses the name resolves to, dotted, in the resolver's order;
  // empty when it cannot be resolved.
  std::function<std::vector<std::string>(const std::string& name)> resolve;
  // The interface that carries the default route, if any.
  std::function<std::optional<std::string>()> defaultRouteInterface;
  std::function<std::vector<InterfaceAddress>()> interfaces;

  static LocalAddressLookups System();
};

// The computer's own IPv4 address: the first address the host name resolves
// to that is not a loopback address. When the name resolves to loopback
// addresses only, the address of the interface that carries the default
// route, else of the first interface that is up and not loopback, else the
// first address of the lookup. The empty text when the name cannot be resolved.
std::string GetLocalIP();
std::string GetLocalIP(const LocalAddressLookups& lookups);

// The IPv4 addresses of the computer's interfaces (getifaddrs), in its order.
std::vector<InterfaceAddress> ListInterfaceAddresses();

// The interface of the default route in the text of /proc/net/route (the one
// with the lowest metric among those that are up), if any.
std::optional<std::string> DefaultRouteInterface(std::string_view procNetRoute);

// The interface of the default IPv6 route (::/0) in the text of
// /proc/net/ipv6_route (the one with the lowest metric among those that are
// up and not refused, loopback left out), if any.
std::optional<std::string> DefaultIpv6RouteInterface(std::string_view procNetIpv6Route);
// The same from the running system's table.
std::optional<std::string> DefaultIpv6RouteInterface();

}  // namespace tarvelin
