// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/ip_address.h"

#include <charconv>

namespace tarvelin {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

void AppendGroup(std::string& out, unsigned group) {
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (group >> shift) & 15;
    if (digit == 0 && !started && shift != 0) continue;
    started = true;
    out.push_back(kLowerHex[digit]);
  }
}

void AppendDotted(std::string& out, const std::uint8_t* p) {
  char text[15];
  out.append(text, WriteIpv4(p, text));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

char* WriteIpv4(const std::uint8_t* address, char* out) {
  for (int i = 0; i < 4; ++i) {
    if (i) *out++ = '.';
    out = std::to_chars(out, out + 3, address[i]).ptr;
  }
  return out;
}

void AppendIpv6(std::string& out, const std::uint8_t* address) {
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (unsigned{address[2 * i]} << 8) | address[2 * i + 1];

  // IPv4-mapped: ::ffff:a.b.c.d
  if (groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0 &&
      groups[5] == 0xffff) {
    out.append("::ffff:");
    AppendDotted(out, address + 12);
    return;
  }

  int bestAt = -1;
  int bestLength = 1;  // a single zero group is never shortened
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLength) {
      bestAt = i;
      bestLength = j - i;
    }
    i = j;
  }

  for (int i = 0; i < 8; ++i) {
    if (i == bestAt) {
      out.append("::");
      i += bestLength - 1;
      continue;
    }
    if (i != 0 && i != bestAt + bestLength) out.push_back(':');
    AppendGroup(out, groups[i]);
  }
}

std::string Ipv6Text(const Ipv6Address& address) {
  std::string text;
  AppendIpv6(text, address.data());
  return text;
}

std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view text) {
  std::array<std::uint8_t, 4> address{};
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part != 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const std::size_t start = at;
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
      value = value * 10 + (text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    address[static_cast<std::size_t>(part)] = static_cast<std::uint8_t>(value);
  }
  if (at != text.size()) return std::nullopt;
  return address;
}

std::optional<Ipv6Address> ParseIpv6(std::string_view text) {
  // Groups before and after the "::", as 16-bit values; the dotted tail counts as two.
  std::array<std::uint16_t, 8> head{};
  std::array<std::uint16_t, 8> tail{};
  int headCount = 0;
  int tailCount = 0;
  bool gap = false;

  std::size_t at = 0;
  if (text.substr(0, 2) == "::") {
    gap = true;
    at = 2;
  } else if (!text.empty() && text[0] == ':') {
    return std::nullopt;
  }

  while (at < text.size()) {
    auto& groups = gap ? tail : head;
    int& count = gap ? tailCount : headCount;
    if (headCount + tailCount >= 8) return std::nullopt;

    // A dotted IPv4 address can only end the text.
    const std::size_t end = text.find(':', at);
    const std::string_view part = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (end == std::string_view::npos && part.find('.') != std::string_view::npos) {
      const auto v4 = ParseIpv4(part);
      if (!v4 || headCount + tailCount > 6) return std::nullopt;
      groups[static_cast<std::size_t>(count++)] =
          static_cast<std::uint16_t>(((*v4)[0] << 8) | (*v4)[1]);
      groups[static_cast<std::size_t>(count++)] =
          static_cast<std::uint16_t>(((*v4)[2] << 8) | (*v4)[3]);
      at = text.size();
      break;
    }
    if (part.empty() || part.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (const char c : part) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = (value << 4) | static_cast<unsigned>(digit);
    }
    groups[static_cast<std::size_t>(count++)] = static_cast<std::uint16_t>(value);
    if (end == std::string_view::npos) {
      at = text.size();
      break;
    }
    at = end + 1;
    if (at < text.size() && text[at] == ':') {  // "::"
      if (gap) return std::nullopt;
      gap = true;
      ++at;
    } else if (at == text.size()) {
      return std::nullopt;  // a single trailing ':'
    }
  }

  const int total = headCount + tailCount;
  if (gap ? total > 7 : total != 8) return std::nullopt;
  Ipv6Address address{};
  // Group g of the address takes bytes 2g and 2g + 1.
  auto put = [&address](std::size_t g, std::uint16_t value) {
    address[g * 2] = static_cast<std::uint8_t>(value >> 8);
    address[g * 2 + 1] = static_cast<std::uint8_t>(value & 0xff);
  };
  const auto heads = static_cast<std::size_t>(headCount);
  const auto tails = static_cast<std::size_t>(tailCount);
  for (std::size_t i = 0; i < heads; ++i) put(i, head[i]);
  for (std::size_t i = 0; i < tails; ++i) put(8 - tails + i, tail[i]);
  return address;
}

}  // namespace tarvelin
