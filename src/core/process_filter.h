// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// The program a datagram's text names: "NAME (PID)". The other texts a
// datagram may carry, "uid UID" (a process that could not be read) and "?"
// (no socket), name no program.
struct ProgramName {
  std::string_view name;
  int pid = 0;
};

// The program `text` names, when it has the form "NAME (PID)": the name is
// everything before the last " (", which may itself hold spaces and brackets.
std::optional<ProgramName> ParseProgramText(std::string_view text);

// Which datagrams to show by their program: those of one process id, of one
// program name (exact), or of both at once. Empty, it takes every datagram.
struct ProcessFilter {
  std::optional<int> pid;
  std::optional<std::string> name;

  bool Active() const { return pid.has_value() || name.has_value(); }
  // Whether a datagram whose program text is `text` (empty when it was not
  // attributed) is shown.
  bool Matches(std::string_view text) const;
};

}  // namespace tarvelin
