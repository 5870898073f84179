// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/pcap_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <pcap/pcap.h>

#include "core/link_layer.h"
#include "core/pcap_format.h"

namespace tarvelin {

CaptureFileFormat CaptureFileFormatOf(const std::string& path) {
  constexpr std::string_view kSuffix = ".pcapng";
  if (path.size() < kSuffix.size()) return CaptureFileFormat::kPcap;
  const bool pcapng =
      std::equal(kSuffix.begin(), kSuffix.end(), path.end() - kSuffix.size(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
      });
  return pcapng ? CaptureFileFormat::kPcapng : CaptureFileFormat::kPcap;
}

int PcapFileWriter::Create(const std::string& path, int linkType, int snapLength) {
  const bool standardOutput = path == kStandardOutputPath;
  const int error = standardOutput ? file_.OpenStandardOutput() : file_.Create(path);
  if (error != 0) return error;
  path_ = path;
  removeIfHeaderless_ = !standardOutput && file_.IsRegularFile();
  return WriteHeader(linkType, snapLength,
                     standardOutput ? CaptureFileFormat::kPcap : CaptureFileFormatOf(path));
}

int PcapFileWriter::CreateNew(const std::string& path, int linkType, int snapLength,
                              CaptureFileFormat format) {
  if (const int error = file_.CreateNew(path); error != 0) return error;
  path_ = path;
  removeIfHeaderless_ = file_.IsRegularFile();
  return WriteHeader(linkType, snapLength, format);
}

int PcapFileWriter::WriteHeader(int linkType, int snapLength, CaptureFileFormat format) {
  format_ = format;
  linkType_ = linkType;
  pcapng_.reset();
  std::string header;
  if (format == CaptureFileFormat::kPcapng) {
    pcapng_.emplace(static_cast<std::uint32_t>(snapLength));
    header = pcapng_->SectionHeader();
    pcapng_->AppendInterface(header, linkType);
  } else {
    header = PcapFileHeader(static_cast<std::uint32_t>(snapLength), FileLinkType(linkType));
  }
  // One entry: the file holds all of it or none.
  headerSize_ = header.size();
  return file_.Write(header);
}

int PcapFileWriter::Write(const pcap_pkthdr& header, const unsigned char* bytes) {
  return Write(FrameOf(header, bytes, -1));
}

int PcapFileWriter::Write(const CapturedFrame& frame) {
  record_.clear();
  if (!pcapng_) {
    AppendPcapRecord(record_, frame);
    return file_.Write(record_);
  }
  comment_.clear();
  if (!frame.process.empty()) comment_.append(kPcapngProcessComment).append(frame.process);
  if (frame.linkType < 0) {
    CapturedFrame typed = frame;
    typed.linkType = linkType_;
    pcapng_->AppendFrame(record_, typed, comment_);
  } else {
    pcapng_->AppendFrame(record_, frame, comment_);
  }
  return file_.Write(record_);
}

int PcapFileWriter::Close() {
  const int error = file_.Close();
  if (error != 0 && removeIfHeaderless_ && file_.Written() < static_cast<off_t>(headerSize_)) {
    ::unlink(path_.c_str());
  }
  removeIfHeaderless_ = false;
  pcapng_.reset();
  return error;
}

CapturedFrame FrameOf(const pcap_pkthdr& header, const unsigned char* bytes, int linkType) {
  CapturedFrame frame;
  frame.bytes = std::span<const std::uint8_t>(bytes, header.caplen);
  frame.linkType = linkType;
  frame.seconds = header.ts.tv_sec;
  frame.microseconds = static_cast<std::uint32_t>(header.ts.tv_usec);
  frame.originalLength = header.len;
  return frame;
}

namespace {

// A name for a new file in the folder of `path`, hidden and unlike any other.
std::string NameBeside(const std::string& path, int attempt) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(now) + "-" +
         std::to_string(attempt) + ".part";
}

int WriteFrames(PcapFileWriter& writer, std::span<const CapturedFrame> frames, bool rawIp) {
  for (const CapturedFrame& frame : frames) {
    const CapturedFrame written = rawIp ? AsRawIpFrame(frame) : frame;
    if (written.bytes.empty() && !frame.bytes.empty()) continue;  // no IPv4 datagram in it
    if (const int error = writer.Write(written); error != 0) return error;
  }
  return writer.Sync();
}

}  // namespace

int SavePcapFile(const std::string& path, std::span<const CapturedFrame> frames, bool& rawIp) {
  const CaptureFileFormat format = CaptureFileFormatOf(path);
  const int linkType = frames.empty() ? link_type::kEthernet : frames.front().linkType;
  // A pcapng file holds frames of every link type as they are.
  rawIp = format == CaptureFileFormat::kPcap &&
          std::any_of(frames.begin(), frames.end(),
                      [&](const CapturedFrame& frame) { return frame.linkType != linkType; });
  std::uint32_t snapLength = kPcapMaxSnapLength;
  for (const CapturedFrame& frame : frames) {
    snapLength = std::max(snapLength, static_cast<std::uint32_t>(frame.bytes.size()));
  }

  PcapFileWriter writer;
  std::string partial;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    partial = NameBeside(path, attempt);
    error = writer.CreateNew(partial, rawIp ? link_type::kRawLinkType : linkType,
                             static_cast<int>(snapLength), format);
  }
  if (!writer.IsOpen()) return error;  // nothing was made
  if (error == 0) error = WriteFrames(writer, frames, rawIp);
  if (const int closed = writer.Close(); error == 0) error = closed;
  if (error == 0 && std::rename(partial.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(partial.c_str());
  return error;
}

}  // namespace tarvelin
