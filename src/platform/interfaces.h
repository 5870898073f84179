// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ip_address.h"

namespace tarvelin {

// One network interface as the system reports it.
struct NetworkInterface {
  std::string name;
  unsigned index = 0;  // interface index, 0 when unknown
  bool up = false;     // administratively up and running
  bool loopback = false;
  std::vector<std::string> addresses;           // dotted IPv4 addresses, in the system's order
  std::string description;                      // a friendlier description where the system has one
  std::vector<Ipv6Address> ipv6Addresses = {};  // IPv6 addresses, in the system's order
  bool administrativelyUp = false;              // IFF_UP
  bool running = false;                         // IFF_RUNNING: its link is up
};

// One item of the interface list: an address and its interface's description.
struct InterfaceListItem {
  std::string address;      // dotted IPv4 address, "0.0.0.0" for an interface without one
  std::string description;  // the interface name, with the friendlier description after it
};

// The items of the interface list: loopback interfaces left out; one item per
// IPv4 address, and one with 0.0.0.0 for an interface without any; interfaces
// that are up and carry an IPv4 address first, then the others, each part in
// interface-index order.
std::vector<InterfaceListItem> InterfaceList(std::vector<NetworkInterface> interfaces);

// The computer's network interfaces (getifaddrs), with their IPv4 addresses and
// descriptions (the interface alias, else the device's driver). Empty when the
// query fails.
std::vector<NetworkInterface> ReadNetworkInterfaces();

// The interfaces in the order they are numbered (tarvelin-cli -D, -i N): by
// interface index, those without one last by name. The same order every time
// while the system's interfaces stay as they are.
std::vector<NetworkInterface> NumberedInterfaces(std::vector<NetworkInterface> interfaces);

// The name of the interface that carries the dotted IPv4 `address` (any
// 127.x.x.x address: the loopback interface), or none.
std::optional<std::string> InterfaceForAddress(const std::string& address);
// The same among `interfaces`.
std::optional<std::string> InterfaceForAddress(const std::string& address,
                                               const std::vector<NetworkInterface>& interfaces);

// The IPv6 addresses of the interface called `name` (link-local, global and
// temporary alike), in the system's order; empty for an interface without
// any, or none of that name.
std::vector<Ipv6Address> InterfaceIpv6Addresses(const std::string& name);

// Whether the interface called `name` is a loopback interface.
bool IsLoopbackInterface(const std::string& name);

// Whether `text` is a dotted IPv4 address (four decimal numbers 0 to 255).
bool IsDottedAddress(std::string_view text);

// Whether a dotted IPv4 address lies in 127.0.0.0/8.
bool IsLoopbackAddress(std::string_view dotted);

}  // namespace tarvelin
