// SPDX-License-Identifier: GPL-2.0-or-later

#include "cli/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "cli/commands.h"
#include "core/translation.h"
#include "platform/system_error.h"

namespace tarvelin::cli {

void Tell(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::string lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines += "tarvelin-cli: ";
    lines.append(text.substr(start, end - start));
    lines += '\n';
    start = end + 1;
  }
  // Standard error is unbuffered: one write keeps the lines together.
  std::fwrite(lines.data(), 1, lines.size(), stderr);
}

int WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

int PrintToStandardOutput(std::string_view text, const std::string& failure) {
  const int error = WriteAll(STDOUT_FILENO, text);
  if (error == 0) return 0;
  if (error == EPIPE) return kReaderGone;
  Tell(Substitute(failure, {SystemErrorDescription(error)}));
  return 1;
}

}  // namespace tarvelin::cli
