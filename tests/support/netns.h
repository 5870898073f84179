// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// Network namespaces made for one test and removed when it ends (also when it
// fails): two joined by a veth pair, or one with loopback alone. Root only.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelin::testing {

inline bool IsRoot() { return geteuid() == 0; }

inline int Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// Runs `fn` on this thread inside the network namespace `ns` (one that `ip
// netns add` made); sockets made there stay there, and threads and processes
// started there live there.
inline void InNamespace(const std::string& ns, const std::function<void()>& fn) {
  const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int target = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (home < 0 || target < 0 || setns(target, CLONE_NEWNET) != 0) std::abort();
  close(target);
  struct Back {
    int home;
    ~Back() {
      if (setns(home, CLONE_NEWNET) != 0) std::abort();
      close(home);
    }
  } back{home};
  fn();
}

// The processes whose network namespace is `ns` (made by `ip netns add`),
// each as "PID NAME".
inline std::vector<std::string> ProcessesIn(const std::string& ns) {
  namespace fs = std::filesystem;
  struct stat target {};
  std::vector<std::string> found;
  if (stat(("/run/netns/" + ns).c_str(), &target) != 0) return found;
  const std::string wanted = "net:[" + std::to_string(target.st_ino) + "]";
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    const fs::path link = fs::read_symlink(entry.path() / "ns" / "net", error);
    if (error || link.string() != wanted) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    found.push_back(entry.path().filename().string() + " " + name);
  }
  return found;
}

// The process id of the first process named `name` in namespace `ns`, or -1.
inline pid_t ProcessNamed(const std::string& ns, const std::string& name) {
  for (const std::string& process : ProcessesIn(ns)) {
    if (process.substr(process.find(' ') + 1) == name) return std::stoi(process);
  }
  return -1;
}

class VethPair {
 public:
  // Namespaces "<prefix>a" and "<prefix>b", addresses 10.<net>.0.1 and 10.<net>.0.2 (/24).
  VethPair(const std::string& prefix, int net)
      : nsA_(prefix + "a"),
        nsB_(prefix + "b"),
        addressA_("10." + std::to_string(net) + ".0.1"),
        addressB_("10." + std::to_string(net) + ".0.2") {
    Remove();
    const std::string vethA = "tv" + std::to_string(getpid() % 100000) + "a";
    const std::string vethB = "tv" + std::to_string(getpid() % 100000) + "b";
    ok_ = Run("ip netns add " + nsA_) == 0 && Run("ip netns add " + nsB_) == 0 &&
          Run("ip link add " + vethA + " netns " + nsA_ + " type veth peer name " + vethB +
              " netns " + nsB_) == 0 &&
          Run("ip -n " + nsA_ + " addr add " + addressA_ + "/24 dev " + vethA) == 0 &&
          Run("ip -n " + nsB_ + " addr add " + addressB_ + "/24 dev " + vethB) == 0 &&
          Run("ip -n " + nsA_ + " link set " + vethA + " up") == 0 &&
          Run("ip -n " + nsB_ + " link set " + vethB + " up") == 0 &&
          Run("ip -n " + nsA_ + " link set lo up") == 0 &&
          Run("ip -n " + nsB_ + " link set lo up") == 0;
    // Only IPv4 is captured, but keep the link quiet: no IPv6 neighbour traffic.
    Run("ip netns exec " + nsA_ + " sysctl -w net.ipv6.conf.all.disable_ipv6=1");
    Run("ip netns exec " + nsB_ + " sysctl -w net.ipv6.conf.all.disable_ipv6=1");
  }
  ~VethPair() { Remove(); }
  VethPair(const VethPair&) = delete;
  VethPair& operator=(const VethPair&) = delete;

  bool ok() const { return ok_; }
  const std::string& addressA() const { return addressA_; }
  const std::string& addressB() const { return addressB_; }

  // Runs `fn` on this thread inside namespace A or B; sockets made there stay
  // there, and threads started there live there.
  void InA(const std::function<void()>& fn) const { In(nsA_, fn); }
  void InB(const std::function<void()>& fn) const { In(nsB_, fn); }

 private:
  static void In(const std::string& ns, const std::function<void()>& fn) { InNamespace(ns, fn); }
  void Remove() {
    Run("ip netns del " + nsA_);  // the veth pair goes with its namespaces
    Run("ip netns del " + nsB_);
  }

  std::string nsA_, nsB_, addressA_, addressB_;
  bool ok_ = false;
};

// A network namespace whose only interface is loopback, up: a computer
// without a network, made for one test and removed when it ends.
class LoopbackOnlyNamespace {
 public:
  explicit LoopbackOnlyNamespace(std::string name) : name_(std::move(name)) {
    Run("ip netns del " + name_);
    ok_ = Run("ip netns add " + name_) == 0 && Run("ip -n " + name_ + " link set lo up") == 0;
    Run("ip netns exec " + name_ + " sysctl -w net.ipv6.conf.all.disable_ipv6=1");
  }
  ~LoopbackOnlyNamespace() { Run("ip netns del " + name_); }
  LoopbackOnlyNamespace(const LoopbackOnlyNamespace&) = delete;
  LoopbackOnlyNamespace& operator=(const LoopbackOnlyNamespace&) = delete;

  bool ok() const { return ok_; }
  void In(const std::function<void()>& fn) const { InNamespace(name_, fn); }

 private:
  std::string name_;
  bool ok_ = false;
};

}  // namespace tarvelin::testing
