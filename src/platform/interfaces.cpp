// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/interfaces.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvelin {

namespace {

std::string DescribedName(const NetworkInterface& interface) {
  if (interface.description.empty() || interface.description == interface.name) {
    return interface.name;
  }
  return interface.name + " (" + interface.description + ")";
}

// First line of a small sysfs file, or empty text.
std::string ReadLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) return {};
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.pop_back();
  return line;
}

// The alias that the administrator gave the interface, else the name of its
// device's driver (none for virtual interfaces).
std::string Description(const std::string& name) {
  const std::string base = "/sys/class/net/" + name;
  if (std::string alias = ReadLine(base + "/ifalias"); !alias.empty()) return alias;
  char target[4096];
  const ssize_t length = readlink((base + "/device/driver").c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  const std::string driver(target, static_cast<std::size_t>(length));
  const auto slash = driver.find_last_of('/');
  return slash == std::string::npos ? driver : driver.substr(slash + 1);
}

}  // namespace

std::vector<InterfaceListItem> InterfaceList(std::vector<NetworkInterface> interfaces) {
  std::erase_if(interfaces, [](const NetworkInterface& i) { return i.loopback; });
  auto usable = [](const NetworkInterface& i) { return i.up && !i.addresses.empty(); };
  std::stable_sort(interfaces.begin(), interfaces.end(),
                   [&](const NetworkInterface& a, const NetworkInterface& b) {
                     if (usable(a) != usable(b)) return usable(a);
                     return a.index < b.index;
                   });
  std::vector<InterfaceListItem> items;
  for (const auto& interface : interfaces) {
    const std::string description = DescribedName(interface);
    if (interface.addresses.empty()) {
      items.push_back({"0.0.0.0", description});
      continue;
    }
    for (const auto& address : interface.addresses) items.push_back({address, description});
  }
  return items;
}

std::vector<NetworkInterface> ReadNetworkInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<NetworkInterface> interfaces;
  std::map<std::string, std::size_t> byName;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    const std::string name = entry->ifa_name;
    auto [it, added] = byName.emplace(name, interfaces.size());
    if (added) {
      NetworkInterface interface;
      interface.name = name;
      interface.index = if_nametoindex(entry->ifa_name);
      interfaces.push_back(std::move(interface));
    }
    NetworkInterface& interface = interfaces[it->second];
    const unsigned flags = entry->ifa_flags;
    interface.up = interface.up || ((flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0);
    interface.loopback = interface.loopback || (flags & IFF_LOOPBACK) != 0;
    interface.administrativelyUp = interface.administrativelyUp || (flags & IFF_UP) != 0;
    interface.running = interface.running || (flags & IFF_RUNNING) != 0;
    if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      char text[INET_ADDRSTRLEN];
      if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
        interface.addresses.emplace_back(text);
      }
    } else if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET6) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
      Ipv6Address bytes{};
      std::memcpy(bytes.data(), &address->sin6_addr, bytes.size());
      interface.ipv6Addresses.push_back(bytes);
    }
  }
  freeifaddrs(list);
  for (auto& interface : interfaces) interface.description = Description(interface.name);
  return interfaces;
}

std::vector<NetworkInterface> NumberedInterfaces(std::vector<NetworkInterface> interfaces) {
  std::sort(interfaces.begin(), interfaces.end(),
            [](const NetworkInterface& a, const NetworkInterface& b) {
              // An index of 0 (unknown) goes last.
              if ((a.index == 0) != (b.index == 0)) return b.index == 0;
              if (a.index != b.index) return a.index < b.index;
              return a.name < b.name;
            });
  return interfaces;
}

std::vector<Ipv6Address> InterfaceIpv6Addresses(const std::string& name) {
  for (NetworkInterface& interface : ReadNetworkInterfaces()) {
    if (interface.name == name) return std::move(interface.ipv6Addresses);
  }
  return {};
}

std::optional<std::string> InterfaceForAddress(const std::string& address) {
  if (!IsDottedAddress(address)) return std::nullopt;
  return InterfaceForAddress(address, ReadNetworkInterfaces());
}

std::optional<std::string> InterfaceForAddress(const std::string& address,
                                               const std::vector<NetworkInterface>& interfaces) {
  if (!IsDottedAddress(address)) return std::nullopt;
  for (const auto& interface : interfaces) {
    for (const auto& carried : interface.addresses) {
      if (carried == address) return interface.name;
    }
  }
  // The loopback interface answers for the whole of 127.0.0.0/8.
  if (IsLoopbackAddress(address)) {
    for (const auto& interface : interfaces) {
      if (interface.loopback) return interface.name;
    }
  }
  return std::nullopt;
}

bool IsLoopbackInterface(const std::string& name) {
  for (const auto& interface : ReadNetworkInterfaces()) {
    if (interface.name == name) return interface.loopback;
  }
  return false;
}

bool IsDottedAddress(std::string_view text) {
  in_addr address{};
  const std::string copy(text);
  return inet_pton(AF_INET, copy.c_str(), &address) == 1;
}

bool IsLoopbackAddress(std::string_view dotted) {
  in_addr address{};
  const std::string text(dotted);
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace tarvelin
