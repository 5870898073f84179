// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// tarvelin-capture run as a program for a test, its standard error on a pipe,
// its standard output on a pipe (or on a descriptor the test gives) and its
// standard input /dev/null (or a descriptor the test gives). The
// child starts with no descriptor but those three, optionally as the user
// nobody and with a limit on its descriptors. Killed when the object goes, if
// still running.

#include <cerrno>
#include <chrono>
#include <functional>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/helper_copy.h"

namespace tarvelin::testing {

class HelperProcess {
 public:
  struct Launch {
    std::string program = TARVELIN_CAPTURE_HELPER_PATH;
    bool asNobody = false;
    rlim_t descriptors = 0;  // the limit on open descriptors; 0: as inherited
    int output = -1;         // standard output; -1: a pipe read by Output()
    int input = -1;          // standard input; -1: /dev/null
  };

  explicit HelperProcess(std::vector<std::string> args)
      : HelperProcess(std::move(args), Launch{}) {}
  HelperProcess(std::vector<std::string> args, const Launch& launch) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if ((launch.output < 0 && pipe2(out, O_CLOEXEC) != 0) || pipe2(err, O_CLOEXEC) != 0) return;
    const int output = launch.output >= 0 ? launch.output : out[1];
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const rlimit limit{launch.descriptors, launch.descriptors};
    pid_ = fork();
    if (pid_ == 0) {
      const int input = launch.input >= 0 ? launch.input : open("/dev/null", O_RDONLY);
      if (input < 0 || dup2(input, 0) < 0) _exit(122);
      if (dup2(output, 1) < 0 || dup2(err[1], 2) < 0) _exit(122);
      syscall(SYS_close_range, 3u, ~0u, 0u);
      if (launch.asNobody &&
          (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(120);
      }
      if (launch.descriptors > 0 && setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(123);
      execv(argv[0], argv.data());
      _exit(121);
    }
    if (out[1] >= 0) ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~HelperProcess() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseOutput();
    if (err_ >= 0) ::close(err_);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Reads standard error until a line for which `wanted` holds has come
  // (true), or it ends, or `limit` has passed (false): a bound against a
  // hang, not a measure of speed.
  bool WaitForLine(const std::function<bool(const std::string&)>& wanted,
                   std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      for (std::size_t end; (end = errText_.find('\n', seen_)) != std::string::npos;) {
        const std::string line = errText_.substr(seen_, end - seen_);
        seen_ = end + 1;
        if (wanted(line)) return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd fd{err_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) return false;
      errText_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Reads standard error until a line starts with `start`.
  bool WaitForLine(const std::string& start) {
    return WaitForLine([&](const std::string& line) { return line.rfind(start, 0) == 0; });
  }
  // The exit status once it has ended, bounded by a minute (-1: still
  // running; 200 + signal: killed).
  int Wait() {
    for (int i = 0; i < 6000 && status_ < 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return status_;
  }
  // Everything written to standard error, once the helper has ended (killed
  // first if it still runs).
  std::string Messages() {
    if (status_ < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) {
      errText_.append(buffer, static_cast<std::size_t>(n));
    }
    return errText_;
  }
  // Reads the stream on standard output until `enough` holds for what has
  // come, the stream ends, or `limit` has passed; returns what has come.
  const std::string& Output(const std::function<bool(const std::string&)>& enough,
                            std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!enough(outText_) && out_ >= 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      outText_.append(buffer, static_cast<std::size_t>(n));
    }
    return outText_;
  }
  void CloseOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }
  void Signal(int signal) { kill(pid_, signal); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
  std::string errText_;
  std::size_t seen_ = 0;
  std::string outText_;
};

}  // namespace tarvelin::testing
