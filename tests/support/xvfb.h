// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// An Xvfb server of a test's own, on a display no other server holds.

#include <signal.h>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvelin::testing {

// Starts Xvfb with one screen of `size` ("1280x1024x24") on a free display,
// which `display` is set to (":N"); returns its process id, or 0 when it
// could not be started (then nothing of it is left).
inline pid_t StartXvfb(const std::string& size, std::string& display) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    const int fd = dup(ready[1]);  // without close-on-exec
    const std::string fdText = std::to_string(fd);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", size.c_str(), "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  while (child > 0 && poll(&wait, 1, 10000) == 1) {
    char c;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (child <= 0) return 0;
  if (number.empty()) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return 0;
  }
  display = ":" + number;
  return child;
}

}  // namespace tarvelin::testing
