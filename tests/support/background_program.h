// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// A program run by a test in the background (in the calling thread's network
// namespace), its standard output and error in files.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvelin::testing {

class BackgroundProgram {
 public:
  // Starts `program` with `args`; its output goes to DIR/out.txt, or to
  // `outFd` when one is given, and its errors to DIR/err.txt. `asNobody`:
  // the child gives up root for the user nobody first.
  BackgroundProgram(const std::string& program, std::vector<std::string> args,
                    const std::filesystem::path& dir, bool asNobody = false, int outFd = -1)
      : out_(dir / "out.txt"), err_(dir / "err.txt") {
    // Nothing of an earlier run may be read as this one's.
    std::error_code ignored;
    std::filesystem::remove(out_, ignored);
    std::filesystem::remove(err_, ignored);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int out = outFd >= 0 ? outFd : open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      constexpr uid_t kNobodyId = 65534;
      if (asNobody &&
          (setgroups(0, nullptr) != 0 || setgid(kNobodyId) != 0 || setuid(kNobodyId) != 0)) {
        _exit(120);
      }
      execv(program.c_str(), argv.data());
      _exit(121);
    }
  }
  ~BackgroundProgram() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool Exited() {
    if (status_ >= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
  }
  // The exit status, after waiting up to 20 s (-1 when it did not exit).
  int Wait() {
    for (int i = 0; i < 2000 && !Exited(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status_;
  }
  // The signal that ended it, once it has ended; 0 when it exited.
  int TermSignal() const { return signal_; }
  void Signal(int signal) { kill(pid_, signal); }
  // The process id of its child whose command name (as /proc shows it, cut
  // to 15 bytes) is `name`, or -1.
  pid_t Child(const std::string& name) const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string pid, command, state, parent;
      if (!(stat >> pid >> command >> state >> parent)) continue;
      if (command == "(" + name + ")" && parent == std::to_string(pid_)) return std::stoi(pid);
    }
    return -1;
  }
  pid_t pid() const { return pid_; }
  // Whether its main thread waits in a write() call.
  bool Writing() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                     "/syscall");
    long number = -1;
    return (in >> number) && number == SYS_write;
  }
  std::string Out() const { return Slurp(out_); }
  std::uintmax_t OutSize() const {
    std::error_code ignored;
    return std::filesystem::file_size(out_, ignored);
  }
  std::string Err() const { return Slurp(err_); }

 private:
  static std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  int status_ = -1;
  int signal_ = 0;
};

}  // namespace tarvelin::testing
