// SPDX-License-Identifier: GPL-2.0-or-later

#include "cli/output.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "cli/commands.h"
#include "core/text.h"
#include "core/translation.h"
#include "platform/interrupt_signal.h"
#include "platform/system_error.h"

namespace tarvelin::cli {

void Tell(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Names in the text are the user's or the system's: their control bytes,
  // a line feed too, and invalid UTF-8 are escaped, here once for every message.
  const std::string line = "tarvelin-cli: " + EscapeForTerminal(text) + '\n';
  // Standard error is unbuffered: one write keeps the line together.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void TellLines(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    Tell(text.substr(start, end - start));
    start = end + 1;
  }
}

int WriteAll(int fd, std::string_view text, std::size_t* written) {
  // How long a reader may take nothing after Ctrl-C before the rest is given up.
  constexpr int kInterruptedWaitMs = 250;
  std::size_t done = 0;
  int error = 0;
  while (done < text.size() && error == 0) {
    std::size_t size = text.size() - done;
    const bool interrupted = InterruptSignalled();
    if (interrupted) {
      // No more than a pipe takes at once when it is writable: such a write
      // never waits, as no signal would break it off now.
      pollfd ready{fd, POLLOUT, 0};
      const int polled = poll(&ready, 1, kInterruptedWaitMs);
      if (polled == 0) error = EINTR;
      if (polled < 0 && errno != EINTR) error = errno;
      if (polled <= 0) continue;
      size = std::min<std::size_t>(size, PIPE_BUF);
    }
    const ssize_t n = write(fd, text.data() + done, size);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (interrupted) continue;
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) error = errno;
    } else {
      error = n < 0 ? errno : EIO;
    }
  }
  if (written != nullptr) *written = done;
  return error;
}

int PrintToStandardOutput(std::string_view text, const std::string& failure) {
  const int error = WriteAll(STDOUT_FILENO, text);
  if (error == 0) return 0;
  if (error == EPIPE) return kReaderGone;
  Tell(Substitute(failure, {SystemErrorDescription(error)}));
  return 1;
}

}  // namespace tarvelin::cli
