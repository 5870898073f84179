// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/capture_helper_protocol.h"

#include <array>
#include <charconv>

#include "core/ip_address.h"

namespace tarvelin::helper_protocol {
namespace {

template <typename T>
bool TakeNumber(std::string_view& text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// The reasons' words on a refused line, in the order of Refusal.
constexpr std::array<std::string_view, 14> kRefusalWords = {
    "argument",     "no-value",      "one-place", "interface", "address",  "twice",       "buffer",
    "buffer-limit", "filter-length", "ip",        "no-place",  "terminal", "promiscuous", "session",
};
static_assert(kRefusalWords.size() == static_cast<std::size_t>(Refusal::kSession) + 1);

// `text` with each byte that is not printable ASCII written as \xNN, and
// the backslash too unless `keepBackslashes`.
std::string Escaped(std::string_view text, bool keepBackslashes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && (c != '\\' || keepBackslashes)) {
      escaped += c;
    } else {
      escaped += "\\x";
      escaped += kDigits[byte >> 4];
      escaped += kDigits[byte & 0xf];
    }
  }
  return escaped;
}

}  // namespace

Line ParseLine(std::string_view raw) {
  // What another program (a helper on another computer) wrote never reaches
  // a screen raw: a byte a helper would have escaped comes as Escape writes
  // it; the backslashes stay, as they begin the escapes already there.
  const std::string printable = Escaped(raw, /*keepBackslashes=*/true);
  const std::string_view text = printable;
  Line line;
  line.text = std::string(text);
  if (text.starts_with(kReady)) {
    line.kind = Line::kReadyLine;
    line.text = std::string(text.substr(kReady.size()));
  } else if (text.starts_with(kAddress)) {
    const std::string_view address = text.substr(kAddress.size());
    if (ParseIpv4(address) || ParseIpv6(address)) {
      line.kind = Line::kAddressLine;
      line.text = std::string(address);
    }
  } else if (text.starts_with(kCounts)) {
    std::string_view rest = text.substr(kCounts.size());
    Line counts;
    if (TakeNumber(rest, counts.received) && rest.starts_with(' ')) {
      rest.remove_prefix(1);
      if (TakeNumber(rest, counts.dropped) && rest.empty()) {
        counts.kind = Line::kCountsLine;
        return counts;
      }
    }
  } else if (text.starts_with(kError)) {
    std::string_view rest = text.substr(kError.size());
    Line error;
    if (TakeNumber(rest, error.code) && error.code >= 0 && rest.starts_with(' ')) {
      error.kind = Line::kErrorLine;
      error.text = std::string(rest.substr(1));
      return error;
    }
  } else if (text.starts_with(kBadFilter)) {
    line.kind = Line::kBadFilterLine;
    line.text = std::string(text.substr(kBadFilter.size()));
  } else if (text.starts_with(kRefused)) {
    const std::string_view rest = text.substr(kRefused.size());
    const std::string_view word = rest.substr(0, rest.find(' '));
    for (std::size_t i = 0; i < kRefusalWords.size(); ++i) {
      if (word != kRefusalWords[i]) continue;
      line.kind = Line::kRefusedLine;
      line.refusal = static_cast<Refusal>(i);
      line.text = word.size() < rest.size() ? std::string(rest.substr(word.size() + 1)) : "";
    }
  }
  return line;
}

std::string Escape(std::string_view text) { return Escaped(text, /*keepBackslashes=*/false); }

std::string AddressLine(std::string_view address) {
  return std::string(kAddress) + Escape(address);
}

std::string ReadyLine(std::string_view interfaceName) {
  return std::string(kReady) + Escape(interfaceName);
}

std::string CountsLine(std::uint64_t received, std::uint64_t dropped) {
  return std::string(kCounts) + std::to_string(received) + " " + std::to_string(dropped);
}

std::string ErrorLine(int code, std::string_view text) {
  return std::string(kError) + std::to_string(code) + " " + Escape(text);
}

std::string BadFilterLine(std::string_view reason) {
  return std::string(kBadFilter) + Escape(reason);
}

std::string RefusedLine(Refusal refusal, std::string_view argument) {
  std::string line = std::string(kRefused) + std::string(kRefusalWords[static_cast<int>(refusal)]);
  if (!argument.empty()) line += ' ' + Escape(argument);
  return line;
}

}  // namespace tarvelin::helper_protocol
