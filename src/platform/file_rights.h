// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <optional>
#include <string>

namespace tarvelin {

// Who may run a program file, as its owner, group and mode say.
struct RunRights {
  std::string owner;  // the user's name, or the number when it has none
  std::string group;  // the group's name, or the number when it has none
  bool ownerMayRun = false;
  bool groupMayRun = false;
  bool othersMayRun = false;
};

// The rights of the file that `path` leads to (links followed); nothing when
// it cannot be read.
std::optional<RunRights> ReadRunRights(const std::string& path);

}  // namespace tarvelin
