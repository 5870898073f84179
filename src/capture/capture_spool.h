// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/captured_frame.h"

namespace tarvelin {

// How much the spool of a live capture may hold, and where.
struct SpoolSettings {
  // The default file limit: 1 GiB or a quarter of the free space of the
  // file's folder, whichever is smaller.
  static constexpr std::int64_t kDefaultFileBytes = -1;
  // The least a file is made for: as much as the memory holds (16 MiB). A
  // folder has room when the default limit it gives (a quarter of its free
  // space) comes to this, or, for a limit of the caller's, when its free
  // space comes to this or to the limit, whichever is smaller.
  static constexpr std::int64_t kMinimumFileBytes = std::int64_t{16} << 20;

  // Frames kept in memory before the file takes the rest.
  std::size_t memoryBytes = 16 << 20;
  // The most the file may hold; kDefaultFileBytes, or 0 for no file.
  std::int64_t fileBytes = kDefaultFileBytes;
  // The file's folder; empty: the first of `folders` that is fit for it.
  // A folder given here that cannot be opened, or where no file can be
  // made, fails Open().
  std::string folder;
  // The folders tried in turn when `folder` is empty; none given:
  // $XDG_RUNTIME_DIR, $TMPDIR, /tmp. A folder is fit when it (the folder the
  // path leads to, links followed) is owned by this user or root, is not
  // writable by others without the sticky bit, has room (kMinimumFileBytes)
  // and takes the file. When none is, the spool keeps to memory.
  std::vector<std::string> folders = {};
  // Frames move in blocks of this size; a larger frame has a block of its own.
  std::size_t blockBytes = 1 << 20;
};

// The frames of a live capture (each whole: its bytes, record header and link
// type) between the thread that reads them from the capture helper (the
// producer) and the thread that reports them (the consumer): first in, first
// out, in memory up to a budget and then in a temporary file that no name
// leads to (made 0600 and unlinked at once, so it goes with its descriptor,
// whatever ends the process). The producer never waits for the consumer: a
// frame for which there is no room is dropped and counted. One producer
// thread and one consumer thread.
class CaptureSpool {
 public:
  enum class Take { kFrame, kEnd, kInterrupted, kFailed };

  struct Counts {
    std::uint64_t taken = 0;         // frames Append() has kept or dropped
    std::uint64_t dropped = 0;       // of them, lost for want of room or to a refused write
    std::int64_t peakFileBytes = 0;  // the most the file held at once
    int fileError = 0;               // errno of a refused write of the file (no file since)
  };

  CaptureSpool() = default;
  ~CaptureSpool();
  CaptureSpool(const CaptureSpool&) = delete;
  CaptureSpool& operator=(const CaptureSpool&) = delete;

  // A folder that did not take the file, and why.
  struct Refusal {
    enum class Why { kError, kOtherOwner, kWritableByOthers, kNoRoom };
    std::string folder;
    Why why = Why::kError;
    int error = 0;                 // kError: the errno value
    unsigned owner = 0;            // kOtherOwner: the folder's owner
    std::int64_t freeBytes = 0;    // kNoRoom: the free space there
    std::int64_t neededBytes = 0;  // kNoRoom: the free space it needs
  };

  // Makes the file (unless settings.fileBytes is 0) in the first folder fit
  // for it; when none is, the spool keeps to memory and Refusals() tells why.
  // Returns 0, or the errno value when the one folder of settings.folder
  // could not be opened or take the file; Folder() then names it.
  int Open(const SpoolSettings& settings);
  // Closes the file, which is then gone. After both threads are done.
  void Close();
  // Where the file is (or the folder that failed Open()).
  const std::string& Folder() const { return folder_; }
  bool HasFile() const { return fd_ >= 0; }
  // The most the file may hold; 0 without a file.
  std::int64_t FileLimit() const { return fd_ >= 0 ? fileLimit_ : 0; }
  // The most memory holds.
  std::size_t MemoryBytes() const { return memoryBlocks_ * blockBytes_; }
  // The folders that did not take the file, in the order tried.
  const std::vector<Refusal>& Refusals() const { return refusals_; }

  // Producer: keeps a copy of `frame`, but for the text of its process, which
  // is kept by reference: it must stay as it is for as long as the spool is
  // read. False when the frame was dropped.
  bool Append(const CapturedFrame& frame);
  // Producer: nothing more comes; the consumer gets kEnd once it has the rest.
  void Finish();

  // Consumer: the next frame, waiting for it when none is there; its bytes
  // stay valid until the next call. kEnd once Finish() was called and every
  // frame is taken, kInterrupted after Interrupt(), kFailed when the file
  // could not be read (Error() tells why).
  Take Next(CapturedFrame& frame);
  int Error() const { return readError_; }

  // Any thread: makes a waiting or later Next() return kInterrupted.
  void Interrupt();
  std::uint64_t Dropped() const { return dropped_.load(); }
  Counts GetCounts() const;

 private:
  using Bytes = std::vector<unsigned char>;
  struct Block {
    Bytes bytes;               // the records, while in memory
    std::int64_t offset = -1;  // where in the file, when there
    std::size_t size = 0;
  };

  // Producer, with the lock: moves the full write block to the queue, in
  // memory or in the file. False when there is no room for it.
  bool Seal(std::unique_lock<std::mutex>& lock);
  Bytes SpareBuffer();
  void Recycle(Bytes&& buffer);
  void WakeConsumer();
  // Writes (or reads) `size` bytes at `offset` of the file, a ring. 0 or errno.
  int Transfer(bool write, std::int64_t offset, unsigned char* bytes, std::size_t size);

  std::size_t blockBytes_ = 1 << 20;
  std::size_t memoryBlocks_ = 16;  // blocks in memory, the two in hand included
  int fd_ = -1;
  std::string folder_;
  std::int64_t fileLimit_ = 0;
  std::vector<Refusal> refusals_;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;  // a frame or the end is there for a waiting consumer
  std::deque<Block> queue_;          // sealed blocks, oldest first
  std::size_t memoryQueued_ = 0;     // of them, in memory
  Bytes write_;                      // the block being filled
  std::uint64_t writeFrames_ = 0;
  std::vector<Bytes> spare_;   // emptied blocks, for reuse
  std::int64_t fileUsed_ = 0;  // bytes of the file held by queued blocks (or being written)
  std::int64_t fileEnd_ = 0;   // where the next block goes in the file
  std::int64_t fileSize_ = 0;  // how far the file has been written since it was last empty
  std::int64_t peakFile_ = 0;
  int fileError_ = 0;
  bool full_ = false;  // a frame was dropped, and the consumer has taken no block since
  bool finished_ = false;
  bool waiting_ = false;  // the consumer waits
  std::atomic<bool> interrupted_{false};
  std::atomic<std::uint64_t> taken_{0};
  std::atomic<std::uint64_t> dropped_{0};

  // The consumer's own.
  Bytes read_;
  std::size_t readAt_ = 0;
  int readError_ = 0;
};

}  // namespace tarvelin
