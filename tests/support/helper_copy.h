// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// A copy of tarvelin-capture that every user may run, with or without the
// right to capture (cap_net_raw alone), in a temporary folder that every user
// may enter; other programs may be copied beside it (they then find it
// there). Removed when the object goes. Root only (setcap).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvelin::testing {

class HelperCopy {
 public:
  HelperCopy(const std::string& helper, bool capable, const std::vector<std::string>& beside = {}) {
    char pattern[] = "/tmp/tarvelin-helper-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(dir_, fs::perms(0755), error);
    helper_ = dir_ + "/tarvelin-capture";
    fs::copy_file(helper, helper_, error);
    if (error) return;
    // The build tree's helper is its owner's alone; the copy is for everyone.
    fs::permissions(helper_, fs::perms(0755), error);
    if (error) return;
    for (const auto& program : beside) {
      fs::copy_file(program, dir_ + "/" + fs::path(program).filename().string(), error);
      if (error) return;
    }
    ok_ = !capable ||
          std::system(("setcap cap_net_raw=ep " + helper_ + " >/dev/null 2>&1").c_str()) == 0;
  }
  ~HelperCopy() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  HelperCopy(const HelperCopy&) = delete;
  HelperCopy& operator=(const HelperCopy&) = delete;

  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  const std::string& helper() const { return helper_; }

 private:
  std::string dir_;
  std::string helper_;
  bool ok_ = false;
};

// The user that unprivileged runs become.
inline constexpr uid_t kNobody = 65534;

}  // namespace tarvelin::testing
