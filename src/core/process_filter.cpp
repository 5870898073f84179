// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/process_filter.h"

#include <charconv>

namespace tarvelin {

std::optional<ProgramName> ParseProgramText(std::string_view text) {
  if (text.size() < 4 || text.back() != ')') return std::nullopt;
  const std::size_t open = text.rfind(" (");
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  const std::string_view digits = text.substr(open + 2, text.size() - open - 3);
  if (digits.empty() || digits.front() < '1' || digits.front() > '9') return std::nullopt;
  int pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return ProgramName{text.substr(0, open), pid};
}

bool ProcessFilter::Matches(std::string_view text) const {
  if (!Active()) return true;
  const std::optional<ProgramName> program = ParseProgramText(text);
  if (!program) return false;
  if (pid && program->pid != *pid) return false;
  if (name && program->name != *name) return false;
  return true;
}

}  // namespace tarvelin
