#include "platform/text_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarvelin {

namespace {
constexpr std::size_t kBufferLimit = 64 * 1024;
}

TextFile::~TextFile() { Close(); }

int TextFile::Rewrite(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  fd_ = fd;
  buffer_.clear();
  return 0;
}

int TextFile::Write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferLimit) return Flush();
  return 0;
}

int TextFile::Flush() {
  if (fd_ < 0) return buffer_.empty() ? 0 : EBADF;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      buffer_.erase(0, done);
      return error;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return 0;
}

int TextFile::Close() {
  if (fd_ < 0) return 0;
  const int error = Flush();
  ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  return error;
}

}  // namespace tarvelin
