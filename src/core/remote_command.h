// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// What a capture on another computer is made of: the address the user gives
// for it, the command line the remote shell runs (every argument reaching
// the remote program as it was given, whatever it holds), and the filter
// that keeps the capture's own SSH session out of what it captures.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// What begins the address of a remote capture.
inline constexpr std::string_view kRemoteScheme = "ssh://";

// ssh://[USER@]HOST[:PORT][/INTERFACE]
struct RemoteTarget {
  std::string user;       // empty: as the SSH client chooses
  std::string host;       // a name, an IPv4 address, or an IPv6 address and zone (unbracketed)
  int port = 0;           // 0: as the SSH client chooses
  std::string interface;  // empty: the remote computer's default
};

enum class RemoteTargetProblem {
  kNone,
  kNoHost,   // nothing where the host belongs
  kBadUser,  // a user name that is empty, starts with '-' or holds a space, control byte or ':'
  kBadHost,  // a host name that starts with '-' or holds a byte a host name cannot
  kBadPort,  // a port that is not a number from 1 to 65535
};

// Why an address of a remote capture is refused, to be translated where it
// is told (context "tarvelin-cli"); nullptr for kNone.
const char* RemoteTargetProblemReason(RemoteTargetProblem problem);

// The refusal of an address as the command lines tell it: %1 the address, %2
// the reason (context "tarvelin-cli").
const char* RemoteTargetRefusal();

// Whether `text` asks for a remote capture (begins with kRemoteScheme).
bool IsRemoteTarget(std::string_view text);

// Reads the address of a remote capture; on a problem, nothing and why.
std::optional<RemoteTarget> ParseRemoteTarget(std::string_view text,
                                              RemoteTargetProblem* problem = nullptr);

// The address of `target`, as ParseRemoteTarget reads it back:
// ssh://[USER@]HOST[:PORT][/INTERFACE], an IPv6 host in brackets.
std::string RemoteTargetText(const RemoteTarget& target);

// The SSH client's command as `text` gives it (TARVELIN_SSH): its words,
// split on blanks with no shell reading them; "ssh" when it has none.
std::vector<std::string> SshCommandWords(std::string_view text);

// `argument` quoted for a POSIX shell so that it reaches the program as one
// argument, byte for byte: in single quotes, each single quote as '\''.
std::string ShellQuoted(std::string_view argument);

// The command line a POSIX shell runs as `arguments`, each quoted.
std::string ShellCommandLine(const std::vector<std::string>& arguments);

// A capture filter expression that leaves out the TCP connection described
// by `sshConnection`, the SSH_CONNECTION text an SSH server gives the
// commands it runs: "CLIENT-ADDRESS CLIENT-PORT SERVER-ADDRESS SERVER-PORT".
// Nothing when the text is not of that form. The addresses are read and
// written again, so nothing else of the text reaches the expression.
std::optional<std::string> SshSessionExclusion(std::string_view sshConnection);

}  // namespace tarvelin
