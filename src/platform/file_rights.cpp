// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/file_rights.h"

#include <cerrno>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelin {
namespace {

// An entry of the user or group database by number: its name, or the number
// when it has none. The buffer grows for a group with many members.
template <typename Entry, typename Id, typename Lookup>
std::string NameOf(Id id, Lookup lookup, char* Entry::*name) {
  for (std::size_t size = 4096; size <= (std::size_t{1} << 24); size *= 4) {
    std::vector<char> buffer(size);
    Entry entry{};
    Entry* found = nullptr;
    const int error = lookup(id, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) continue;
    if (error == 0 && found) return found->*name;
    break;
  }
  return std::to_string(id);
}

}  // namespace

std::optional<RunRights> ReadRunRights(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  RunRights rights;
  rights.owner = NameOf<passwd>(info.st_uid, getpwuid_r, &passwd::pw_name);
  rights.group = NameOf<group>(info.st_gid, getgrgid_r, &group::gr_name);
  rights.ownerMayRun = (info.st_mode & S_IXUSR) != 0;
  rights.groupMayRun = (info.st_mode & S_IXGRP) != 0;
  rights.othersMayRun = (info.st_mode & S_IXOTH) != 0;
  return rights;
}

}  // namespace tarvelin
