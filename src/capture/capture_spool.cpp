// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/capture_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tarvelin {
namespace {

// A record in a block: seconds (8 bytes), microseconds, captured length,
// original length, link type (4 bytes each), where the process text lies (8)
// and its length (4), then the captured bytes. The process text is not
// copied: whoever appends frames keeps it for as long as the spool is read.
constexpr std::size_t kHeaderBytes = 36;
static_assert(kHeaderBytes == sizeof CapturedFrame::seconds + sizeof CapturedFrame::microseconds +
                                  sizeof(std::uint32_t) + sizeof CapturedFrame::originalLength +
                                  sizeof CapturedFrame::linkType + sizeof(const char*) +
                                  sizeof(std::uint32_t));

// The default limit of the file, when the folder has the room.
constexpr std::int64_t kDefaultFileLimit = std::int64_t{1} << 30;

void Put(unsigned char*& at, const void* value, std::size_t size) {
  std::memcpy(at, value, size);
  at += size;
}

void Get(const unsigned char*& at, void* value, std::size_t size) {
  std::memcpy(value, at, size);
  at += size;
}

// Where the file may go, in the order tried.
std::vector<std::string> SpoolFolders() {
  std::vector<std::string> folders;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    // Only an absolute path: a relative one would depend on the working folder.
    if (const char* value = secure_getenv(name); value && value[0] == '/') {
      folders.emplace_back(value);
    }
  }
  folders.emplace_back("/tmp");
  return folders;
}

// A new file in the folder `dir` that no name leads to, readable and
// writable by this user only. Returns the descriptor or -errno.
int CreateUnlinkedFile(int dir) {
  int fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // File systems without O_TMPFILE: a file of a name no one can guess (made
  // 0600, failing when the name is taken), unlinked at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -errno;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "tarvelin-spool-%08x%08x", random(), random());
    fd = openat(dir, name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -errno;
    if (unlinkat(dir, name, 0) != 0) {
      const int error = errno;
      close(fd);
      return -error;
    }
    return fd;
  }
  return -EEXIST;
}

// 1 GiB, or a quarter of `freeBytes` when that is less.
std::int64_t DefaultFileLimit(std::int64_t freeBytes) {
  return std::min(kDefaultFileLimit, freeBytes / 4);
}

using Refusal = CaptureSpool::Refusal;

// Opens the file in `folder` when the folder is fit for it (see
// SpoolSettings::folders): its descriptor and limit, else why not.
std::optional<Refusal> OpenIn(const std::string& folder, std::int64_t fileBytes, int& fd,
                              std::int64_t& limit) {
  Refusal refusal{folder};
  // The folder the path leads to, held open: what is checked is what the
  // file goes in.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    refusal.error = errno;
    return refusal;
  }
  struct stat status {};
  struct statvfs space {};
  if (fstat(dir, &status) != 0 || fstatvfs(dir, &space) != 0) {
    refusal.error = errno;
  } else if (status.st_uid != geteuid() && status.st_uid != 0) {
    refusal.why = Refusal::Why::kOtherOwner;
    refusal.owner = status.st_uid;
  } else if ((status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0) {
    refusal.why = Refusal::Why::kWritableByOthers;
  } else {
    const auto freeBytes = static_cast<std::int64_t>(space.f_bavail * space.f_frsize);
    const std::int64_t minimum = fileBytes > 0
                                     ? std::min(fileBytes, SpoolSettings::kMinimumFileBytes)
                                     : SpoolSettings::kMinimumFileBytes;
    if ((fileBytes > 0 ? freeBytes : DefaultFileLimit(freeBytes)) < minimum) {
      refusal.why = Refusal::Why::kNoRoom;
      refusal.freeBytes = freeBytes;
      refusal.neededBytes = fileBytes > 0 ? minimum : 4 * minimum;
    } else if (const int made = CreateUnlinkedFile(dir); made < 0) {
      refusal.error = -made;
    } else {
      close(dir);
      fd = made;
      limit = fileBytes > 0 ? fileBytes : DefaultFileLimit(freeBytes);
      return std::nullopt;
    }
  }
  close(dir);
  return refusal;
}

}  // namespace

CaptureSpool::~CaptureSpool() { Close(); }

int CaptureSpool::Open(const SpoolSettings& settings) {
  blockBytes_ = std::max<std::size_t>(settings.blockBytes, kHeaderBytes + 1);
  memoryBlocks_ = std::max<std::size_t>(2, settings.memoryBytes / blockBytes_);
  refusals_.clear();
  if (settings.fileBytes == 0) return 0;
  const std::vector<std::string> folders = !settings.folder.empty()   ? std::vector{settings.folder}
                                           : settings.folders.empty() ? SpoolFolders()
                                                                      : settings.folders;
  for (const auto& folder : folders) {
    int fd = -1;
    std::int64_t limit = 0;
    const auto refusal = OpenIn(folder, settings.fileBytes, fd, limit);
    if (!refusal) {
      fd_ = fd;
      folder_ = folder;
      fileLimit_ = limit;
      return 0;
    }
    refusals_.push_back(*refusal);
  }
  // The caller's own folder: its error fails the spool.
  if (!settings.folder.empty() && refusals_.front().why == Refusal::Why::kError) {
    folder_ = settings.folder;
    return refusals_.front().error;
  }
  return 0;
}

void CaptureSpool::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::lock_guard lock(mutex_);
  queue_.clear();
  memoryQueued_ = 0;
  Bytes().swap(write_);
  spare_.clear();
  Bytes().swap(read_);
  readAt_ = 0;
}

// ------------------------------------------------ producer

bool CaptureSpool::Append(const CapturedFrame& frame) {
  const std::size_t size = kHeaderBytes + frame.bytes.size();
  std::unique_lock lock(mutex_);
  // Once full, the spool drops every frame until the consumer has made room,
  // so that what is lost is one run of frames, not a smaller one here and there.
  if (full_ || (!write_.empty() && write_.size() + size > blockBytes_ && !Seal(lock))) {
    full_ = true;
    dropped_.fetch_add(1);
    taken_.fetch_add(1);  // after the drop: whoever sees it taken sees it counted
    return false;
  }
  unsigned char header[kHeaderBytes];
  unsigned char* at = header;
  const auto captured = static_cast<std::uint32_t>(frame.bytes.size());
  Put(at, &frame.seconds, sizeof frame.seconds);
  Put(at, &frame.microseconds, sizeof frame.microseconds);
  Put(at, &captured, sizeof captured);
  Put(at, &frame.originalLength, sizeof frame.originalLength);
  Put(at, &frame.linkType, sizeof frame.linkType);
  const char* process = frame.process.data();
  const auto processSize = static_cast<std::uint32_t>(frame.process.size());
  Put(at, &process, sizeof process);
  Put(at, &processSize, sizeof processSize);
  write_.insert(write_.end(), header, header + kHeaderBytes);
  write_.insert(write_.end(), frame.bytes.begin(), frame.bytes.end());
  ++writeFrames_;
  taken_.fetch_add(1);
  WakeConsumer();
  return true;
}

bool CaptureSpool::Seal(std::unique_lock<std::mutex>& lock) {
  // Memory first, while the budget allows (the two blocks in hand count).
  if (memoryQueued_ + 2 < memoryBlocks_) {
    const std::size_t size = write_.size();
    queue_.push_back(Block{std::move(write_), -1, size});
    ++memoryQueued_;
    write_ = SpareBuffer();
    writeFrames_ = 0;
    WakeConsumer();
    return true;
  }
  const auto size = static_cast<std::int64_t>(write_.size());
  if (fd_ < 0 || fileError_ != 0 || fileUsed_ + size > fileLimit_) return false;
  // Its place is taken now and written without the lock: the consumer goes
  // on meanwhile, and finds nothing newer to take until it is queued.
  const std::int64_t offset = fileEnd_;
  fileUsed_ += size;
  fileEnd_ = (fileEnd_ + size) % fileLimit_;
  peakFile_ = std::max(peakFile_, fileUsed_);
  Bytes block = std::move(write_);
  write_.clear();
  const std::uint64_t frames = std::exchange(writeFrames_, 0);
  lock.unlock();
  const int error = Transfer(true, offset, block.data(), block.size());
  lock.lock();
  block.clear();
  write_ = std::move(block);  // its memory holds the next block
  if (error != 0) {
    // The frames of the block are lost; no more use of a file that refuses.
    fileUsed_ -= size;
    fileEnd_ = offset;
    fileError_ = error;
    dropped_.fetch_add(frames);
    return true;
  }
  fileSize_ = std::max(fileSize_, offset + size > fileLimit_ ? fileLimit_ : offset + size);
  queue_.push_back(Block{{}, offset, static_cast<std::size_t>(size)});
  WakeConsumer();
  return true;
}

void CaptureSpool::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  WakeConsumer();
}

CaptureSpool::Bytes CaptureSpool::SpareBuffer() {
  if (!spare_.empty()) {
    Bytes buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }
  Bytes buffer;
  buffer.reserve(blockBytes_);
  return buffer;
}

void CaptureSpool::Recycle(Bytes&& buffer) {
  buffer.clear();
  // One is kept for the next block; a block of an outsize frame is not.
  if (spare_.empty() && buffer.capacity() >= blockBytes_ && buffer.capacity() <= 2 * blockBytes_) {
    spare_.push_back(std::move(buffer));
  } else {
    Bytes().swap(buffer);
  }
}

void CaptureSpool::WakeConsumer() {
  if (waiting_) arrived_.notify_one();
}

// ------------------------------------------------ consumer

CaptureSpool::Take CaptureSpool::Next(CapturedFrame& frame) {
  if (interrupted_.load()) return Take::kInterrupted;
  if (readError_ != 0) return Take::kFailed;
  if (readAt_ >= read_.size()) {
    std::unique_lock lock(mutex_);
    Recycle(std::move(read_));
    readAt_ = 0;
    while (queue_.empty() && write_.empty() && !finished_ && !interrupted_.load()) {
      waiting_ = true;
      arrived_.wait(lock);
      waiting_ = false;
    }
    if (interrupted_.load()) return Take::kInterrupted;
    if (queue_.empty() && write_.empty()) return Take::kEnd;
    full_ = false;  // a block is taken: there is room again
    if (queue_.empty()) {
      // The block being filled: the producer goes on with a spare one.
      read_ = std::move(write_);
      write_ = SpareBuffer();
      writeFrames_ = 0;
    } else {
      Block block = std::move(queue_.front());
      queue_.pop_front();
      if (block.offset < 0) {
        --memoryQueued_;
        read_ = std::move(block.bytes);
      } else {
        read_ = SpareBuffer();
        lock.unlock();
        read_.resize(block.size);
        const int error = Transfer(false, block.offset, read_.data(), block.size);
        lock.lock();
        fileUsed_ -= static_cast<std::int64_t>(block.size);
        if (fileUsed_ == 0) {
          // Empty again: the disk space goes back, and the next block starts
          // at the beginning.
          fileEnd_ = 0;
          if (fileSize_ > 0 && ftruncate(fd_, 0) == 0) fileSize_ = 0;
        }
        if (error != 0) {
          readError_ = error;
          read_.clear();
          return Take::kFailed;
        }
      }
    }
  }
  const unsigned char* at = read_.data() + readAt_;
  std::uint32_t captured = 0;
  Get(at, &frame.seconds, sizeof frame.seconds);
  Get(at, &frame.microseconds, sizeof frame.microseconds);
  Get(at, &captured, sizeof captured);
  Get(at, &frame.originalLength, sizeof frame.originalLength);
  Get(at, &frame.linkType, sizeof frame.linkType);
  const char* process = nullptr;
  std::uint32_t processSize = 0;
  Get(at, &process, sizeof process);
  Get(at, &processSize, sizeof processSize);
  frame.process = std::string_view(process, processSize);
  frame.bytes = std::span<const std::uint8_t>(at, captured);
  readAt_ += kHeaderBytes + captured;
  return Take::kFrame;
}

void CaptureSpool::Interrupt() {
  interrupted_.store(true);
  std::lock_guard lock(mutex_);
  arrived_.notify_all();
}

CaptureSpool::Counts CaptureSpool::GetCounts() const {
  Counts counts;
  counts.taken = taken_.load();
  counts.dropped = dropped_.load();
  std::lock_guard lock(mutex_);
  counts.peakFileBytes = peakFile_;
  counts.fileError = fileError_;
  return counts;
}

// ------------------------------------------------ the file

int CaptureSpool::Transfer(bool write, std::int64_t offset, unsigned char* bytes,
                           std::size_t size) {
  while (size > 0) {
    // The file is a ring of fileLimit_ bytes: a block may go on at its start.
    const auto part = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), fileLimit_ - offset));
    const ssize_t n = write ? pwrite(fd_, bytes, part, offset) : pread(fd_, bytes, part, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that takes nothing has no room; a read that finds nothing, a
    // file shorter than what was written.
    if (n == 0) return write ? ENOSPC : EIO;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset = (offset + n) % fileLimit_;
  }
  return 0;
}

}  // namespace tarvelin
