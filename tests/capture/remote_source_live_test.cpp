// SPDX-License-Identifier: GPL-2.0-or-later
// HelperSource capturing on another computer whose helper never answers: an
// OpenSSH server of the test's own in one network namespace (the other
// computer), the source in a second one joined to it by a veth pair. Needs
// root and OpenSSH; skipped elsewhere.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "capture/helper_source.h"
#include "core/remote_command.h"
#include "support/netns.h"
#include "support/ssh_server.h"

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

constexpr int kSshPort = 2204;

// Whether `done` holds within 20 s.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A helper there that logs in and then never says a word: the source gives up
// at its limit with one failure in its words, and ends the SSH client and,
// with the session, the helper there.
TEST(RemoteSourceLive, AHelperThatNeverAnswersFailsAtTheLimit) {
  if (const std::string missing = testing::SshServerMissing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  const std::string prefix = "tvrs" + std::to_string(getpid() % 100000);
  testing::VethPair pair(prefix, 225);
  ASSERT_TRUE(pair.ok()) << "could not set up the network namespaces";
  std::unique_ptr<testing::SshServer> server;
  pair.InA([&] { server = std::make_unique<testing::SshServer>(pair.addressA(), kSshPort); });
  ASSERT_TRUE(server->ok()) << server->Log();

  char folder[] = "/tmp/tarvelin-silent-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const fs::path silent = fs::path(folder) / "silent-helper";
  {
    std::ofstream script(silent);
    script << "#!/bin/sh\n# Reads its input to its end and never writes.\n"
              "while read -r _; do :; done\n";
    ASSERT_TRUE(script.good());
  }
  ASSERT_EQ(chmod(silent.c_str(), 0755), 0);

  const std::string computer = "ssh://root@" + pair.addressA() + ":" + std::to_string(kSshPort);
  HelperSource::Options options;
  options.remote = ParseRemoteTarget(computer);
  ASSERT_TRUE(options.remote);
  options.remoteHelper = silent.string();
  options.sshCommand = {"ssh", "-F", server->ClientConfig()};
  options.remoteReadyLimit = std::chrono::seconds(3);
  bool ready = false;
  options.onReady = [&](const std::string&) { ready = true; };
  std::optional<SourceError> error;
  bool silentStarted = false;
  pair.InB([&] {
    HelperSource source(options);
    error = source.Open("");
    // It was the helper there that kept silent, not the login.
    silentStarted = server->Log().find("Accepted publickey") != std::string::npos;
    EXPECT_EQ(source.HelperPid(), -1);
  });
  EXPECT_FALSE(ready);
  ASSERT_TRUE(error);
  EXPECT_TRUE(silentStarted) << server->Log();
  EXPECT_EQ(error->description.rfind(computer + ": ", 0), 0u) << error->description;
  EXPECT_NE(error->description.find(" 3 "), std::string::npos) << error->description;
  EXPECT_EQ(error->description.find('\n'), std::string::npos) << error->description;
  // Nothing of it is left here or there.
  EXPECT_TRUE(WaitFor([&] { return testing::ProcessNamed(prefix + "b", "ssh") == -1; }));
  const std::vector<std::string> alone = {std::to_string(server->Pid()) + " sshd"};
  EXPECT_TRUE(WaitFor([&] { return testing::ProcessesIn(prefix + "a") == alone; }))
      << server->Log();
  server.reset();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace tarvelin
