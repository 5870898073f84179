// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/capture_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include "core/link_layer.h"
#include "core/translation.h"
#include "platform/system_error.h"
#include "platform/translation.h"

namespace tarvelin {

namespace {

std::string LinkTypeText(int linkType) {
  const char* name = pcap_datalink_val_to_name(linkType);
  const char* description = pcap_datalink_val_to_description(linkType);
  std::string text = std::to_string(linkType);
  if (name)
    text += std::string(" (") + name + (description ? std::string(", ") + description : "") + ")";
  return text;
}

constexpr std::size_t kPcapngBlockHeader = 8;    // type, total length
constexpr std::size_t kPcapngBlockMinimum = 12;  // with the trailing total length
constexpr std::uint32_t kPcapngSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kPcapngInterfaceDescription = 1;

std::uint32_t Number(const std::uint8_t* bytes, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= std::uint32_t{bytes[bigEndian ? 3 - i : i]} << (8 * i);
  }
  return value;
}

// Whether `bytes` are whole pcapng blocks, one after another to their end.
bool WholeBlocks(std::span<const std::uint8_t> bytes, bool bigEndian) {
  std::size_t at = 0;
  while (bytes.size() - at >= kPcapngBlockHeader) {
    const std::uint32_t length = Number(bytes.data() + at + 4, bigEndian);
    if (length < kPcapngBlockMinimum || length > bytes.size() - at) return false;
    at += length;
  }
  return at == bytes.size();
}

}  // namespace

// The descriptor a capture file is read from, given to libpcap as a stream of
// ours. What its reads meet tells a file's failures: the first bytes, a read
// that found the end (the stream reads only when its buffer has run dry, so
// libpcap asked for bytes the file has not), the system's error number. The
// last bytes read are kept, to see what libpcap stopped at.
class CaptureFile::Reader {
 public:
  Reader(int fd, bool owned) : fd_(fd), owned_(owned) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (owned_) ::close(fd_);
  }

  // The stream over the descriptor, for pcap_fopen_offline(); null with
  // errno set when none can be made. Whoever holds it closes it before the
  // reader ends.
  std::FILE* OpenStream() {
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* out, size_t size) -> ssize_t {
      return static_cast<Reader*>(cookie)->Read(out, size);
    };
    // Where the stream stands, for ftell(); nothing else.
    io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
      if (*offset != 0 || whence != SEEK_CUR) {
        errno = ESPIPE;
        return -1;
      }
      *offset = static_cast<off64_t>(static_cast<Reader*>(cookie)->read_);
      return 0;
    };
    stream_ = fopencookie(this, "r", io);
    if (!stream_) return nullptr;
    // Without a buffer of its own, setvbuf() keeps stdio's 8 KiB.
    streamBuffer_ = std::make_unique<char[]>(kChunk);
    setvbuf(stream_, streamBuffer_.get(), _IOFBF, kChunk);
    return stream_;
  }

  int Error() const { return error_; }   // errno of a failed read, 0 while none failed
  bool Ended() const { return ended_; }  // a read found the end of the file

  // The first bytes read, up to 1 MiB, until HeaderRead(); whether they are
  // all that was read.
  std::span<const std::uint8_t> Header() const { return header_; }
  bool HeaderWhole() const { return read_ == header_.size(); }
  void HeaderRead() {
    keepHeader_ = false;
    header_ = {};
  }

  // Whether what libpcap took last from the stream is a whole pcapng
  // interface description block: libpcap reads a block whole before it looks
  // inside.
  bool TookInterfaceBlock(bool bigEndian) const {
    const off64_t taken = ftello64(stream_);
    if (taken < 0 || static_cast<std::uint64_t>(taken) < recentStart_ + 4) return false;
    const std::size_t end = static_cast<std::size_t>(taken - recentStart_);
    if (end > recent_.size()) return false;
    const std::uint32_t length = Number(recent_.data() + end - 4, bigEndian);
    if (length < kPcapngBlockMinimum || length > end) return false;
    return Number(recent_.data() + end - length, bigEndian) == kPcapngInterfaceDescription;
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;     // a read of the stream, at most
  static constexpr std::size_t kHeaderKept = 1 << 20;  // header bytes kept, at most

  // A signal that interrupts the read fails it: Ctrl-C ends a wait for more
  // of the file.
  ssize_t Read(char* out, std::size_t size) {
    const ssize_t n = ::read(fd_, out, size);
    if (n < 0) {
      error_ = errno;
      return n;
    }
    if (n == 0) ended_ = true;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(out),
                                              static_cast<std::size_t>(n));
    if (keepHeader_ && HeaderWhole() && header_.size() + bytes.size() <= kHeaderKept) {
      header_.insert(header_.end(), bytes.begin(), bytes.end());
    }
    // The bytes libpcap takes come from this read; those of a read before
    // it are kept too, for a block that began there.
    const std::size_t drop = recent_.size() > kChunk ? recent_.size() - kChunk : 0;
    recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(drop));
    recentStart_ += drop;
    recent_.insert(recent_.end(), bytes.begin(), bytes.end());
    read_ += bytes.size();
    return n;
  }

  int fd_;
  bool owned_;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> streamBuffer_;
  std::uint64_t read_ = 0;  // bytes read from the descriptor
  bool keepHeader_ = true;
  std::vector<std::uint8_t> header_;  // the first bytes read
  std::vector<std::uint8_t> recent_;  // the last bytes read, from recentStart_ on
  std::uint64_t recentStart_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

// A pcap file starts with one of three magic numbers (microseconds, a
// patched libpcap's, nanoseconds), in either byte order; a pcapng file with a
// section header block whose byte-order magic follows its length.
CaptureFile::Format CaptureFile::FormatOf(std::span<const std::uint8_t> first) {
  if (first.size() < 4) return Format::kNone;
  for (const bool bigEndian : {false, true}) {
    const std::uint32_t magic = Number(first.data(), bigEndian);
    if (magic == 0xA1B2C3D4 || magic == 0xA1B2CD34 || magic == 0xA1B23C4D) return Format::kPcap;
  }
  if (first.size() < 12 || Number(first.data(), false) != kPcapngSectionHeader) {
    return Format::kNone;
  }
  if (Number(first.data() + 8, false) == 0x1A2B3C4D) return Format::kPcapngLittleEndian;
  if (Number(first.data() + 8, true) == 0x1A2B3C4D) return Format::kPcapngBigEndian;
  return Format::kNone;
}

CaptureFile::CaptureFile() = default;
CaptureFile::~CaptureFile() { Close(); }

std::optional<SourceError> CaptureFile::Open(const std::string& path, bool filesOnly) {
  Close();
  path_ = path;
  error_.clear();
  const SourceError notAFile{
      0, Substitute(Translate("CaptureFile",
                              "%1: не файл, а канал или устройство; такие здесь не читаются"),
                    {path})};
  auto neitherFileNorFolder = [](const struct stat& info) {
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
  };
  struct stat info {};
  // A pipe or a device is refused by its name first: opening one may wait
  // for a writer.
  if (filesOnly &&
      (path == "-" || (::stat(path.c_str(), &info) == 0 && neitherFileNorFolder(info)))) {
    return notAFile;
  }
  const int fd =
      path == "-"
          ? STDIN_FILENO
          : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (filesOnly ? O_NONBLOCK : 0));
  if (fd < 0) {
    const int code = errno;
    return SourceError{code, Substitute(Translate("CaptureFile", "%1: не удаётся открыть: %2"),
                                        {path, SystemErrorDescription(code)})};
  }
  reader_ = std::make_unique<Reader>(fd, fd != STDIN_FILENO);
  // What was opened is what is told: a folder, or (named by a link that
  // changed meanwhile) a pipe or a device.
  if (::fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      reader_.reset();
      return SourceError{
          EISDIR, Substitute(Translate("CaptureFile", "%1: это папка, а не файл захвата"), {path})};
    }
    if (filesOnly && neitherFileNorFolder(info)) {
      reader_.reset();
      return notAFile;
    }
  }
  std::optional<SourceError> failure;
  if (std::FILE* stream = reader_->OpenStream(); !stream) {
    const int code = errno;
    failure = SourceError{
        code, Substitute(Translate("CaptureFile", "%1: не удаётся прочитать файл захвата: %2"),
                         {path, SystemErrorDescription(code)})};
  } else {
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    pcap_ = pcap_fopen_offline(stream, errbuf);
    format_ = FormatOf(reader_->Header());
    if (!pcap_) {
      std::fclose(stream);  // libpcap takes the stream over only when it accepts it
      failure = HeaderFailure();
    }
  }
  if (failure) {
    reader_.reset();
    return failure;
  }
  reader_->HeaderRead();
  frame_ = CapturedFrame{};
  frame_.linkType = pcap_datalink(pcap_);
  if (!IsSupportedLinkType(frame_.linkType)) {
    SourceError error{
        0, Substitute(Translate("CaptureFile", "%1: тип канального уровня %2 не поддерживается"),
                      {path, LinkTypeText(frame_.linkType)})};
    Close();
    return error;
  }
  return std::nullopt;
}

SourceError CaptureFile::HeaderFailure() const {
  const Reader& reader = *reader_;
  if (const int code = reader.Error()) {
    return SourceError{
        code, Substitute(Translate("CaptureFile", "%1: не удаётся прочитать файл захвата: %2"),
                         {path_, SystemErrorDescription(code)})};
  }
  const std::span<const std::uint8_t> header = reader.Header();
  if (header.empty()) {
    return SourceError{0, Substitute(Translate("CaptureFile", "%1: файл пуст"), {path_})};
  }
  const SourceError cutShort{
      0, Substitute(Translate("CaptureFile", "%1: файл обрывается в заголовке файла захвата"),
                    {path_})};
  if (header.size() < 4) return cutShort;
  if (format_ == Format::kNone) {
    return SourceError{
        0, Substitute(Translate("CaptureFile", "%1: не файл захвата pcap или pcapng"), {path_})};
  }
  // A pcapng file of whole blocks that ends before an interface is described
  // lacks a block rather than being cut short inside one.
  const bool lacksABlock = format_ != Format::kPcap && reader.HeaderWhole() &&
                           WholeBlocks(header, format_ == Format::kPcapngBigEndian);
  if (reader.Ended() && !lacksABlock) return cutShort;
  return SourceError{
      0, Substitute(
             Translate("CaptureFile",
                       "%1: заголовок файла захвата повреждён или его версия не поддерживается"),
             {path_})};
}

CaptureFile::Next CaptureFile::NextFrame(std::span<const std::uint8_t>& frame) {
  if (wiretap_) return NextWiretapFrame(frame);
  if (!pcap_) {
    error_ = "the capture file is not open";
    return Next::kError;
  }
  if (readProcesses_ && frames_ == 0 && format_ != Format::kPcap &&
      (path_ != "-" || lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0)) {
    return ReadOnWithWiretap(frame);
  }
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  const int result = pcap_next_ex(pcap_, &header, &data);
  if (result == 1) {
    ++frames_;
    frame = std::span<const std::uint8_t>(data, header->caplen);
    frame_.bytes = frame;
    frame_.seconds = header->ts.tv_sec;
    frame_.microseconds = static_cast<std::uint32_t>(header->ts.tv_usec);
    frame_.originalLength = header->len;
    return Next::kFrame;
  }
  if (result == PCAP_ERROR_BREAK) return Next::kEnd;
  // libpcap takes one link type per file, and stops at an interface it
  // cannot take with the first.
  if (format_ != Format::kPcap && reader_->Error() == 0 && !reader_->Ended() &&
      reader_->TookInterfaceBlock(format_ == Format::kPcapngBigEndian)) {
    return ReadOnWithWiretap(frame);
  }
  error_ = ReadFailure(reader_->Ended(), reader_->Error());
  return Next::kError;
}

std::string CaptureFile::ReadFailure(bool cutShort, int code) const {
  const std::string frame = std::to_string(frames_ + 1);
  if (cutShort) {
    return Substitute(Translate("CaptureFile", "%1: файл захвата обрывается в кадре %2"),
                      {path_, frame});
  }
  if (code != 0) {
    return Substitute(Translate("CaptureFile", "%1: не удаётся прочитать файл захвата: %2"),
                      {path_, SystemErrorDescription(code)});
  }
  return Substitute(Translate("CaptureFile", "%1: файл захвата повреждён в кадре %2"),
                    {path_, frame});
}

// libwiretap reads the file again from its start, each frame under its own
// interface's link type, and goes on after the frames already given.
CaptureFile::Next CaptureFile::ReadOnWithWiretap(std::span<const std::uint8_t>& frame) {
  pcap_close(pcap_);
  pcap_ = nullptr;
  reader_.reset();  // leaves standard input open
  if (path_ == "-" && lseek(STDIN_FILENO, 0, SEEK_SET) != 0) {
    error_ = Substitute(
        Translate(
            "CaptureFile",
            "%1: интерфейсы файла различаются типом канального уровня; такой файл читается из "
            "файла, а не из канала"),
        {path_});
    return Next::kError;
  }
  wiretap_ = std::make_unique<WiretapFile>();
  if (wiretap_->Open(path_)) {
    error_ = ReadFailure(false, wiretap_->SystemError());
    wiretap_.reset();
    return Next::kError;
  }
  const std::uint64_t given = frames_;
  frames_ = 0;
  while (frames_ < given) {
    if (const Next next = NextWiretapFrame(frame); next != Next::kFrame) return next;
  }
  return NextWiretapFrame(frame);
}

CaptureFile::Next CaptureFile::NextWiretapFrame(std::span<const std::uint8_t>& frame) {
  const WiretapFile::Next next = wiretap_->NextFrame(frame_);
  if (next == WiretapFile::Next::kFrame) {
    ++frames_;
    frame = frame_.bytes;
    return Next::kFrame;
  }
  if (next == WiretapFile::Next::kEnd) return Next::kEnd;
  error_ = ReadFailure(wiretap_->CutShort(), wiretap_->SystemError());
  return Next::kError;
}

void CaptureFile::Close() {
  if (pcap_) pcap_close(pcap_);  // closes the stream, before its reader ends
  pcap_ = nullptr;
  reader_.reset();
  wiretap_.reset();
  frames_ = 0;
  frame_.bytes = {};
}

std::optional<SourceError> CaptureFileSource::Open(const std::string&) {
  readError_.clear();
  datagrams_ = 0;
  passedOver_.Reset();
  heldDatagram_ = false;
  atEnd_ = false;
  readAFrame_ = false;
  namesNoPrograms_ = false;
  return file_.Open(path_, filesOnly_);
}

std::optional<SourceError> CaptureFileSource::EndFailure() const {
  if (!readError_.empty()) return SourceError{0, readError_};
  if (atEnd_ && !heldDatagram_) {
    const std::string text =
        families_ == IpFamilies::kIpv4Only
            ? Translate("CaptureFile", "%1: в файле нет ни одной датаграммы IPv4")
        : families_ == IpFamilies::kIpv6Only
            ? Translate("CaptureFile", "%1: в файле нет ни одной датаграммы IPv6")
            : Translate("CaptureFile", "%1: в файле нет ни одной датаграммы IPv4 или IPv6");
    return SourceError{0, Substitute(text, {path_})};
  }
  return std::nullopt;
}

std::optional<CapturedFrame> CaptureFileSource::LastFrame() const {
  if (datagrams_ == 0) return std::nullopt;
  return file_.LastFrame();
}

int CaptureFileSource::Receive(ReceiveBuffer& buffer) {
  std::span<const std::uint8_t> frame;
  while (!interrupted_ && !namesNoPrograms_) {
    switch (file_.NextFrame(frame)) {
      case CaptureFile::Next::kEnd:
        atEnd_ = true;
        return kEndOfSource;
      case CaptureFile::Next::kError:
        readError_ = file_.Error();
        return kEndOfSource;
      case CaptureFile::Next::kFrame:
        break;
    }
    if (!readAFrame_) {
      readAFrame_ = true;
      if (requirePrograms_ && file_.LastFrame().process.empty()) {
        namesNoPrograms_ = true;
        return kEndOfSource;
      }
    }
    const std::span<const std::uint8_t> datagram = StripLinkLayer(file_.LinkType(), frame);
    if (!passedOver_.Takes(datagram, families_)) continue;
    heldDatagram_ = true;
    // A frame the capture filter refuses is passed over as if it were not in the file.
    if (frameFilter_ && !frameFilter_(file_.LastFrame())) continue;
    const std::size_t length = std::min(datagram.size(), buffer.size());
    std::memcpy(buffer.data(), datagram.data(), length);
    ++datagrams_;
    return static_cast<int>(length);
  }
  return kEndOfSource;
}

}  // namespace tarvelin
