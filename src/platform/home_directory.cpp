// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/home_directory.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tarvelin {

std::string HomeDirectory() {
  // Only an absolute HOME names a folder; anything else would be taken from
  // the working directory.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return result->pw_dir;
  }
  return std::string();
}

}  // namespace tarvelin
