// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/output_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelin {

namespace {

constexpr std::size_t kBufferLimit = 64 * 1024;
constexpr int kMaxLinks = 8;

// The target of the symbolic link `path`, relative targets taken from the
// link's own folder; empty when it cannot be read.
std::string LinkTarget(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) return std::string();
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    if (target.size() >= 64 * 1024) return std::string();
    target.resize(target.size() * 2);
  }
  if (target[0] == '/') return target;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
}

// Opens `path` for writing, creating it 0600, without emptying it yet. Links
// are followed one at a time, each only when it is the user's own. Returns
// the descriptor, or -errno.
int OpenForWriting(const std::string& path) {
  std::string name = path;
  for (int links = 0;; ++links) {
    // Non-blocking, so that a FIFO without a reader cannot hold the program.
    const int fd = ::open(
        name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    const int error = errno;
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return -error;
    if (!S_ISLNK(info.st_mode)) {
      // A directory, FIFO, socket or device is no place for the log.
      return S_ISREG(info.st_mode) ? -error : -EACCES;
    }
    if (links == kMaxLinks) return -ELOOP;
    if (info.st_uid != ::geteuid()) return -EACCES;
    name = LinkTarget(name);
    if (name.empty()) return -EACCES;
  }
}

}  // namespace

OutputFile::~OutputFile() { Close(); }

int OutputFile::Rewrite(const std::string& path) {
  Close();
  writeError_ = 0;
  written_ = 0;
  const int fd = OpenForWriting(path);
  if (fd < 0) return -fd;
  struct stat info {};
  int error = 0;
  // Each failing step reports its own errno value: several branches read alike.
  // NOLINTNEXTLINE(bugprone-branch-clone)
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EACCES;
  } else if ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0 &&
             info.st_uid == ::geteuid()) {
    error = errno;
  } else if (::ftruncate(fd, 0) != 0) {
    error = errno;
  } else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    return error;
  }
  fd_ = fd;
  buffer_.clear();
  entryEnds_.clear();
  return 0;
}

int OutputFile::Create(const std::string& path) {
  Close();
  return Adopt(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666));
}

int OutputFile::CreateNew(const std::string& path) {
  Close();
  return Adopt(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
}

int OutputFile::OpenStandardOutput() {
  Close();
  return Adopt(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
}

int OutputFile::Adopt(int fd) {
  writeError_ = 0;
  written_ = 0;
  if (fd < 0) return errno;
  fd_ = fd;
  buffer_.clear();
  entryEnds_.clear();
  return 0;
}

int OutputFile::Write(std::string_view entry) {
  if (fd_ < 0) return EBADF;
  if (writeError_ != 0) return writeError_;
  buffer_.append(entry);
  entryEnds_.push_back(buffer_.size());
  if (buffer_.size() >= kBufferLimit) return Flush();
  return 0;
}

int OutputFile::Flush() {
  if (fd_ < 0) return buffer_.empty() ? 0 : EBADF;
  if (writeError_ != 0) return writeError_;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      // Take back the part of an entry that got through, so the file ends
      // with the last whole entry.
      std::size_t whole = 0;
      for (const std::size_t end : entryEnds_) {
        if (end > done) break;
        whole = end;
      }
      // The failed write is what is told; should the cut fail as well, the
      // part stays.
      if (whole < done && ::ftruncate(fd_, written_ + static_cast<off_t>(whole)) != 0) {
        whole = done;
      }
      written_ += static_cast<off_t>(whole);
      buffer_.clear();
      entryEnds_.clear();
      return writeError_;
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += static_cast<off_t>(done);
  buffer_.clear();
  entryEnds_.clear();
  return 0;
}

bool OutputFile::IsRegularFile() const {
  struct stat info {};
  return fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

int OutputFile::Sync() {
  if (const int error = Flush(); error != 0) return error;
  if (fd_ >= 0 && ::fdatasync(fd_) != 0) {
    writeError_ = errno;
    return writeError_;
  }
  return 0;
}

int OutputFile::Close() {
  if (fd_ < 0) return 0;
  int error = Flush();
  // Some file systems tell of a failed write only here.
  if (::close(fd_) != 0 && error == 0 && errno != EINTR) {
    error = errno;
    writeError_ = error;
  }
  fd_ = -1;
  buffer_.clear();
  entryEnds_.clear();
  return error;
}

int KeepAsPrevious(const std::string& path, const std::string& kept) {
  struct stat info {};
  // What cannot be looked at is told when the log itself is created.
  if (::lstat(path.c_str(), &info) != 0) return 0;
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return 0;
  return ::rename(path.c_str(), kept.c_str()) == 0 ? 0 : errno;
}

bool IsSameFile(const std::string& path, const std::string& other) {
  struct stat a {};
  struct stat b {};
  return ::stat(path.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace tarvelin
