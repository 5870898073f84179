// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// An IPv6 address, network byte order.
using Ipv6Address = std::array<std::uint8_t, 16>;

// The longest text AppendIpv6 writes ("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff").
inline constexpr std::size_t kMaxIpv6Text = 39;

// Which IP versions a capture reports.
enum class IpFamilies {
  kBoth,
  kIpv4Only,
  kIpv6Only,
};

// Whether `families` takes a datagram of IP version `version` (4 or 6).
constexpr bool FamiliesTake(IpFamilies families, int version) {
  if (version != 4 && version != 6) return false;
  return families == IpFamilies::kBoth || (families == IpFamilies::kIpv4Only) == (version == 4);
}

// Appends the RFC 5952 text of the 16-byte address at `address`: lower-case
// hexadecimal without leading zeros, the longest run of two or more zero
// groups (the first of equal runs) as "::", and an IPv4-mapped address as
// "::ffff:" followed by its dotted IPv4 address.
void AppendIpv6(std::string& out, const std::uint8_t* address);

// Writes the dotted text of the 4-byte IPv4 address at `address` (at most 15
// characters) at `out`; returns where it ends.
char* WriteIpv4(const std::uint8_t* address, char* out);
std::string Ipv6Text(const Ipv6Address& address);

// The address of an IPv6 text in any RFC 4291 form: one to four hexadecimal
// digits per group in either case, at most one "::", and a dotted IPv4 address
// in place of the last two groups. No brackets, zone or prefix length.
std::optional<Ipv6Address> ParseIpv6(std::string_view text);

// The address of a dotted IPv4 text (four decimal numbers from 0 to 255
// without leading zeros), network byte order as in memory.
std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view text);

}  // namespace tarvelin
