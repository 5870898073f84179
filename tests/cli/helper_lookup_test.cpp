// SPDX-License-Identifier: GPL-2.0-or-later
// Where tarvelin-cli finds tarvelin-capture, and what it says when the helper
// is missing or may not be run: each layout made in a folder of its own, with
// copies of the two programs. No capture is opened (the helper is asked for
// an interface that does not exist).

#include <cerrno>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/system_error.h"
#include "support/background_program.h"

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

class HelperLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "en", 1);  // tarvelin-cli's messages, read below, in English
    char pattern[] = "/tmp/tarvelin-lookup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A copy of `program` at `path` (folders made), with `mode`.
  static void Place(const fs::path& program, const fs::path& path, fs::perms mode) {
    fs::create_directories(path.parent_path());
    fs::copy_file(program, path);
    fs::permissions(path, mode);
  }
  fs::path dir_;
};

TEST_F(HelperLookup, Layouts) {
  struct Case {
    const char* name;
    const char* helper;  // where the helper is put, relative to the folder; "" none
    fs::perms mode;
    const char* link;   // a link to it from here ("" none): the build tree's way
    const char* run;    // the program run: the cli, or a link to it
    int code;           // the error the report describes (ENODEV: the helper ran)
    const char* named;  // the helper path the report names ("" : none)
  };
  const fs::perms runnable = fs::perms(0755);
  const fs::perms readable = fs::perms(0644);
  const std::vector<Case> cases = {
      {"installed", "libexec/tarvelin/tarvelin-capture", runnable, "", "bin/tarvelin-cli", ENODEV,
       ""},
      {"missing beside an installed program", "", runnable, "", "bin/tarvelin-cli", ENOENT,
       "libexec/tarvelin/tarvelin-capture"},
      {"missing beside another", "", runnable, "", "build/tarvelin-cli", ENOENT,
       "build/tarvelin-capture"},
      {"installed, not executable", "libexec/tarvelin/tarvelin-capture", readable, "",
       "bin/tarvelin-cli", EACCES, "libexec/tarvelin/tarvelin-capture"},
      {"linked beside, not executable", "real/tarvelin-capture", readable, "bin/tarvelin-capture",
       "bin/tarvelin-cli", EACCES, "real/tarvelin-capture"},
      {"the program run through a link", "libexec/tarvelin/tarvelin-capture", runnable, "",
       "elsewhere/tarvelin-cli", ENODEV, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / std::to_string(&c - cases.data());
    Place(TARVELIN_CLI_PATH, root / "bin/tarvelin-cli", runnable);
    if (std::string(c.run) == "build/tarvelin-cli") {
      Place(TARVELIN_CLI_PATH, root / c.run, runnable);
    } else if (std::string(c.run) == "elsewhere/tarvelin-cli") {
      fs::create_directories(root / "elsewhere");
      fs::create_symlink(root / "bin/tarvelin-cli", root / c.run);
    }
    if (*c.helper) Place(TARVELIN_CAPTURE_HELPER_PATH, root / c.helper, c.mode);
    if (*c.link) fs::create_symlink(root / c.helper, root / c.link);
    testing::BackgroundProgram run((root / c.run).string(), {"-i", "tvl-nosuch0"}, root, false);
    EXPECT_EQ(run.Wait(), 1);
    const std::string err = run.Err();
    // The first line tells why, after the program's name; the helper that ran
    // (ENODEV) says the interface is not there.
    const std::string why =
        c.code == ENODEV
            ? "there is no interface named 'tvl-nosuch0' (" + SystemErrorDescription(ENODEV) + ")"
            : (root / c.named).string() + ": " + SystemErrorDescription(c.code);
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "tarvelin-cli: " + why + "\n") << err;
    EXPECT_EQ(run.Out(), "");
  }
}

}  // namespace
}  // namespace tarvelin
