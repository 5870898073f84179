// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tarvelin {

// A file written through a buffer whose every write is checked, entry by
// entry: the packet log's lines, a saved capture's pcap records. Not
// thread-safe: one thread uses it.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // flushes and closes

  // Creates `path`, or empties it when it exists, for writing only; either
  // way the file is left readable and writable by its owner only (0600). Only
  // a regular file is taken, and a symbolic link is followed only when it
  // belongs to the user the program runs as: anything else is refused with
  // EACCES. Returns 0 or the errno value.
  int Rewrite(const std::string& path);
  // Creates `path`, or empties it, for writing only, as a file the user named
  // for a program's output: any file the user may write, with the rights the
  // user's umask leaves to a new one. Returns 0 or the errno value.
  int Create(const std::string& path);
  // The same for a `path` that must not exist yet: EEXIST when it does.
  int CreateNew(const std::string& path);
  // Writes to the program's standard output, through a descriptor of its own
  // (closed by Close(), standard output staying open). Returns 0 or the
  // errno value.
  int OpenStandardOutput();
  bool IsOpen() const { return fd_ >= 0; }
  // Buffers one entry; writes through when the buffer is full. Returns 0 or
  // the errno value (EBADF when the file is not open).
  int Write(std::string_view entry);
  // Writes out what is buffered. Returns 0 or the errno value.
  int Flush();
  // Flushes and waits until the file's data are on the disk. Returns 0 or
  // the errno value.
  int Sync();
  // Flushes and closes. Returns 0 or the errno value of the flush or the close.
  int Close();
  // The errno value of the first write that the system refused, 0 while none
  // was. From then on nothing more is written, and the file ends with the
  // last entry that was written whole.
  int WriteError() const { return writeError_; }
  // Bytes of whole entries on the file so far.
  off_t Written() const { return written_; }
  // Whether the open file is a regular file (not a pipe, a terminal or a device).
  bool IsRegularFile() const;

 private:
  int Adopt(int fd);  // a descriptor just opened, or -1 with errno set
  int fd_ = -1;
  std::string buffer_;
  std::vector<std::size_t> entryEnds_;  // where each buffered entry ends in buffer_
  off_t written_ = 0;                   // bytes of whole entries on the file
  int writeError_ = 0;
};

// Keeps what a run wrote to the file at `path` before it is emptied: a
// non-empty regular file there is renamed to `kept`, which it replaces, with
// its bytes, rights and owner. The rename takes the name `kept` itself: a
// link found there is replaced, never followed. A missing or empty file, a
// link, FIFO or device is left where it is (the log's own creation deals
// with those). Returns 0 or the errno value of the rename.
int KeepAsPrevious(const std::string& path, const std::string& kept);

// Whether the two paths name one existing file (the same inode).
bool IsSameFile(const std::string& path, const std::string& other);

}  // namespace tarvelin
