#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// A buffered output file (the packet log). Not thread-safe: one thread uses it.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // flushes and closes

  // Creates `path`, or empties it when it exists, for writing only, with
  // permissions 0600 for a new file. Returns 0 or the errno value.
  int Rewrite(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Buffers `bytes`; writes through when the buffer is full. Returns 0 or the
  // errno value (EBADF when the file is not open).
  int Write(std::string_view bytes);
  // Writes out what is buffered. Returns 0 or the errno value.
  int Flush();
  // Flushes and closes. Returns 0 or the errno value of the flush.
  int Close();

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace tarvelin
