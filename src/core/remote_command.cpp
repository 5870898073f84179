// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/remote_command.h"

#include <algorithm>
#include <charconv>

#include "core/ip_address.h"
#include "core/translation.h"

namespace tarvelin {
namespace {

bool Control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool HostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

std::optional<int> Port(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.front() == '0') return std::nullopt;
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

// An IPv6 address, with a zone (fe80::1%eth0) or without.
bool BracketedHost(std::string_view text) {
  const std::size_t percent = text.find('%');
  if (percent != std::string_view::npos) {
    const std::string_view zone = text.substr(percent + 1);
    if (zone.empty() || !std::all_of(zone.begin(), zone.end(), HostByte)) return false;
  }
  return ParseIpv6(text.substr(0, percent)).has_value();
}

// An address of SSH_CONNECTION as a filter expression writes it.
std::optional<std::string> AddressText(std::string_view text) {
  if (const auto v4 = ParseIpv4(text)) {
    return std::to_string((*v4)[0]) + '.' + std::to_string((*v4)[1]) + '.' +
           std::to_string((*v4)[2]) + '.' + std::to_string((*v4)[3]);
  }
  if (const auto v6 = ParseIpv6(text)) return Ipv6Text(*v6);
  return std::nullopt;
}

}  // namespace

const char* RemoteTargetProblemReason(RemoteTargetProblem problem) {
  switch (problem) {
    case RemoteTargetProblem::kNone:
      break;
    case RemoteTargetProblem::kNoHost:
      return Translatable("tarvelin-cli", "в адресе нет имени компьютера");
    case RemoteTargetProblem::kBadUser:
      return Translatable("tarvelin-cli", "имя пользователя в адресе не годится");
    case RemoteTargetProblem::kBadHost:
      return Translatable("tarvelin-cli", "имя компьютера в адресе не годится");
    case RemoteTargetProblem::kBadPort:
      return Translatable("tarvelin-cli", "порт в адресе — не число от 1 до 65535");
  }
  return nullptr;
}

const char* RemoteTargetRefusal() {
  return Translatable("tarvelin-cli",
                      "-i %1: %2 (нужно ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС])");
}

std::string RemoteTargetText(const RemoteTarget& target) {
  const bool bracketed = target.host.find(':') != std::string::npos;
  return std::string(kRemoteScheme) + (target.user.empty() ? "" : target.user + "@") +
         (bracketed ? "[" + target.host + "]" : target.host) +
         (target.port != 0 ? ":" + std::to_string(target.port) : "") +
         (target.interface.empty() ? "" : "/" + target.interface);
}

std::vector<std::string> SshCommandWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t\n", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = text.find_first_of(" \t\n", at);
    words.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    at = end;
  }
  if (words.empty()) words.emplace_back("ssh");
  return words;
}

bool IsRemoteTarget(std::string_view text) { return text.starts_with(kRemoteScheme); }

std::optional<RemoteTarget> ParseRemoteTarget(std::string_view text, RemoteTargetProblem* problem) {
  RemoteTargetProblem none;
  RemoteTargetProblem& why = problem ? *problem : none;
  why = RemoteTargetProblem::kNoHost;
  if (!IsRemoteTarget(text)) return std::nullopt;
  text.remove_prefix(kRemoteScheme.size());
  RemoteTarget target;
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    target.interface = std::string(text.substr(slash + 1));
    text = text.substr(0, slash);
  }
  if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = text.substr(0, at);
    if (user.empty() || user.front() == '-' || std::any_of(user.begin(), user.end(), [](char c) {
          return Control(c) || c == ' ' || c == ':' || c == '@';
        })) {
      why = RemoteTargetProblem::kBadUser;
      return std::nullopt;
    }
    target.user = std::string(user);
    text.remove_prefix(at + 1);
  }
  std::string_view port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || !BracketedHost(text.substr(1, close - 1))) {
      why = RemoteTargetProblem::kBadHost;
      return std::nullopt;
    }
    target.host = std::string(text.substr(1, close - 1));
    text.remove_prefix(close + 1);
    if (!text.empty() && !text.starts_with(':')) {
      why = RemoteTargetProblem::kBadHost;
      return std::nullopt;
    }
    if (!text.empty()) port = text.substr(1);
    if (text == ":") port = ":";  // an empty port is no port
  } else {
    const std::size_t colon = text.find(':');
    target.host = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
    if (colon != std::string_view::npos && port.empty()) port = ":";
    if (target.host.empty()) {
      why = RemoteTargetProblem::kNoHost;
      return std::nullopt;
    }
    if (target.host.front() == '-' ||
        !std::all_of(target.host.begin(), target.host.end(), HostByte)) {
      why = RemoteTargetProblem::kBadHost;
      return std::nullopt;
    }
  }
  if (!port.empty()) {
    const auto number = Port(port);
    if (!number) {
      why = RemoteTargetProblem::kBadPort;
      return std::nullopt;
    }
    target.port = *number;
  }
  why = RemoteTargetProblem::kNone;
  return target;
}

std::string ShellQuoted(std::string_view argument) {
  std::string quoted = "'";
  for (const char c : argument) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string ShellCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += ShellQuoted(argument);
  }
  return line;
}

std::optional<std::string> SshSessionExclusion(std::string_view sshConnection) {
  std::vector<std::string_view> fields;
  while (!sshConnection.empty()) {
    const std::size_t space = sshConnection.find(' ');
    fields.push_back(sshConnection.substr(0, space));
    if (space == std::string_view::npos) break;
    sshConnection.remove_prefix(space + 1);
  }
  if (fields.size() != 4) return std::nullopt;
  const auto client = AddressText(fields[0]);
  const auto clientPort = Port(fields[1]);
  const auto server = AddressText(fields[2]);
  const auto serverPort = Port(fields[3]);
  if (!client || !clientPort || !server || !serverPort) return std::nullopt;
  const auto way = [](const std::string& from, int fromPort, const std::string& to, int toPort) {
    return "src host " + from + " and src port " + std::to_string(fromPort) + " and dst host " +
           to + " and dst port " + std::to_string(toPort);
  };
  return "not (tcp and ((" + way(*client, *clientPort, *server, *serverPort) + ") or (" +
         way(*server, *serverPort, *client, *clientPort) + ")))";
}

}  // namespace tarvelin
