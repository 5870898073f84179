// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// An OpenSSH server of a test's own: sshd run in the foreground (sshd -D -e)
// in the calling thread's network namespace, with a throwaway host key, one
// authorized user key and a configuration in a folder of its own, and an ssh
// client configuration that trusts that host key and offers that user key
// (for `ssh -F`). No system sshd or configuration is touched. Root only.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <signal.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/background_program.h"
#include "support/netns.h"

namespace tarvelin::testing {

inline constexpr const char* kSshd = "/usr/sbin/sshd";

// Why an SshServer cannot run here, or the empty text.
inline std::string SshServerMissing() {
  if (!IsRoot()) return "an SSH server of the test's own needs root (CI runs it as root)";
  if (access(kSshd, X_OK) != 0) return "no sshd here (Debian's openssh-server installs it)";
  if (Run("command -v ssh") != 0 || Run("command -v ssh-keygen") != 0) {
    return "no ssh or ssh-keygen here (Debian's openssh-client installs them)";
  }
  return {};
}

class SshServer {
 public:
  // Listens on `address`:`port`; to be made on the thread (and so in the
  // network namespace) where it is to run.
  SshServer(const std::string& address, int port) : address_(address), port_(port) {
    char folder[] = "/tmp/tarvelin-sshd-XXXXXX";
    if (!mkdtemp(folder)) return;
    dir_ = folder;
    // sshd's folder for its unprivileged child; made when missing, and
    // removed again by whoever made it.
    madeRunFolder_ = mkdir("/run/sshd", 0755) == 0;
    const std::string d = dir_.string();
    if (Run("ssh-keygen -q -t ed25519 -N '' -f " + d + "/host_key") != 0 ||
        Run("ssh-keygen -q -t ed25519 -N '' -f " + d + "/user_key") != 0 ||
        Run("ssh-keygen -q -t ed25519 -N '' -f " + d + "/other_key") != 0) {
      return;
    }
    std::filesystem::copy_file(dir_ / "user_key.pub", dir_ / "authorized_keys");
    Write("sshd_config", "ListenAddress " + Endpoint() + "\nHostKey " + d +
                             "/host_key\nAuthorizedKeysFile " + d +
                             "/authorized_keys\nStrictModes no\nPidFile none\nUsePAM no\n"
                             "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                             "KbdInteractiveAuthentication no\n");
    Write("known_hosts", KnownHost("host_key.pub"));
    Write("changed_hosts", KnownHost("other_key.pub"));
    Write("no_hosts", "");
    Write("ssh_config", "Host *\n  IdentityFile " + d +
                            "/user_key\n  IdentitiesOnly yes\n  UserKnownHostsFile " + d +
                            "/known_hosts\n  GlobalKnownHostsFile /dev/null\n"
                            "  StrictHostKeyChecking yes\n  UpdateHostKeys no\n");
    server_ = std::make_unique<BackgroundProgram>(
        kSshd, std::vector<std::string>{"-D", "-e", "-f", d + "/sshd_config"}, dir_);
    // Ready once it says that it listens (at most 10 s).
    const std::string listening = "Server listening on " + address_;
    for (int i = 0; i < 1000 && !server_->Exited(); ++i) {
      if (server_->Err().find(listening) != std::string::npos) {
        ok_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SshServer() {
    if (server_) {
      server_->Signal(SIGTERM);
      server_->Wait();
      server_.reset();
    }
    if (madeRunFolder_) rmdir("/run/sshd");
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  bool ok() const { return ok_; }
  // What sshd said on its standard error.
  std::string Log() const { return server_ ? server_->Err() : std::string(); }
  pid_t Pid() const { return server_ ? server_->pid() : -1; }
  int Port() const { return port_; }
  // The client configuration for `ssh -F`.
  std::string ClientConfig() const { return (dir_ / "ssh_config").string(); }
  // Known-hosts files: one that holds another key for the server, one empty.
  std::string ChangedHosts() const { return (dir_ / "changed_hosts").string(); }
  std::string NoHosts() const { return (dir_ / "no_hosts").string(); }

 private:
  std::string Endpoint() const { return address_ + ":" + std::to_string(port_); }
  std::string KnownHost(const std::string& key) const {
    std::ifstream in(dir_ / key);
    std::string type, text;
    in >> type >> text;
    return "[" + address_ + "]:" + std::to_string(port_) + " " + type + " " + text + "\n";
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name) << text;
  }

  std::string address_;
  int port_;
  std::filesystem::path dir_;
  bool madeRunFolder_ = false;
  std::unique_ptr<BackgroundProgram> server_;
  bool ok_ = false;
};

}  // namespace tarvelin::testing
