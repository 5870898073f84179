// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/local_address.h"

#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvelin {
namespace {

std::optional<std::string> SystemHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return std::string(name);
}

std::vector<std::string> SystemResolve(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address
  addrinfo* found = nullptr;
  std::vector<std::string> addresses;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (auto* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) addresses.emplace_back(text);
  }
  freeaddrinfo(found);
  return addresses;
}

// The whole text of a file of /proc, or none when it cannot be opened.
std::optional<std::string> ProcText(const char* path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::optional<std::string> SystemDefaultRouteInterface() {
  const auto text = ProcText("/proc/net/route");
  return text ? DefaultRouteInterface(*text) : std::nullopt;
}

}  // namespace

LocalAddressLookups LocalAddressLookups::System() {
  return {SystemHostName, SystemResolve, SystemDefaultRouteInterface, ListInterfaceAddresses};
}

std::vector<InterfaceAddress> ListInterfaceAddresses() {
  std::vector<InterfaceAddress> list;
  for (const auto& interface : ReadNetworkInterfaces()) {
    for (const auto& address : interface.addresses)
      list.push_back({interface.name, address, interface.up, interface.loopback});
  }
  return list;
}

std::optional<std::string> DefaultRouteInterface(std::string_view procNetRoute) {
  std::istringstream lines{std::string(procNetRoute)};
  std::string line;
  std::getline(lines, line);  // the column titles
  std::optional<std::string> best;
  long bestMetric = LONG_MAX;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
    if (!(fields >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) {
      continue;
    }
    try {
      const auto flagBits = std::stoul(flags, nullptr, 16);
      if (std::stoul(destination, nullptr, 16) != 0 || std::stoul(mask, nullptr, 16) != 0 ||
          (flagBits & RTF_UP) == 0) {
        continue;
      }
      const long metricValue = std::stol(metric);
      if (!best || metricValue < bestMetric) {
        best = iface;
        bestMetric = metricValue;
      }
    } catch (const std::exception&) {
      continue;  // a line that is not a route
    }
  }
  return best;
}

std::optional<std::string> DefaultIpv6RouteInterface(std::string_view procNetIpv6Route) {
  // Each line: destination, its prefix length, source, its prefix length,
  // next hop, metric, reference count, use count, flags, device; hexadecimal.
  std::istringstream lines{std::string(procNetIpv6Route)};
  std::optional<std::string> best;
  unsigned long bestMetric = ULONG_MAX;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string destination, length, source, sourceLength, next, metric, refs, use, flags, device;
    if (!(fields >> destination >> length >> source >> sourceLength >> next >> metric >> refs >>
          use >> flags >> device)) {
      continue;
    }
    try {
      const auto flagBits = std::stoul(flags, nullptr, 16);
      if (destination != std::string(32, '0') || std::stoul(length, nullptr, 16) != 0 ||
          (flagBits & RTF_UP) == 0 || (flagBits & RTF_REJECT) != 0 || device == "lo") {
        continue;
      }
      const unsigned long metricValue = std::stoul(metric, nullptr, 16);
      if (!best || metricValue < bestMetric) {
        best = device;
        bestMetric = metricValue;
      }
    } catch (const std::exception&) {
      continue;  // a line that is not a route
    }
  }
  return best;
}

std::optional<std::string> DefaultIpv6RouteInterface() {
  const auto text = ProcText("/proc/net/ipv6_route");
  return text ? DefaultIpv6RouteInterface(*text) : std::nullopt;
}

std::string GetLocalIP(const LocalAddressLookups& lookups) {
  const auto name = lookups.hostName();
  if (!name) return {};
  const auto resolved = lookups.resolve(*name);
  if (resolved.empty()) return {};
  for (const auto& address : resolved) {
    if (!IsLoopbackAddress(address)) return address;
  }
  // The name stands for this computer only through loopback (as Debian's
  // /etc/hosts has it): take the address of the interface that reaches out.
  const auto interfaces = lookups.interfaces();
  if (const auto routeInterface = lookups.defaultRouteInterface()) {
    for (const auto& entry : interfaces) {
      if (entry.name == *routeInterface && entry.up && !IsLoopbackAddress(entry.address)) {
        return entry.address;
      }
    }
  }
  for (const auto& entry : interfaces) {
    if (entry.up && !entry.loopback && !IsLoopbackAddress(entry.address)) return entry.address;
  }
  return resolved.front();
}

std::string GetLocalIP() { return GetLocalIP(LocalAddressLookups::System()); }

}  // namespace tarvelin
