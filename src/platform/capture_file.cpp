#include "platform/capture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include "core/link_layer.h"
#include "platform/system_error.h"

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

}  // namespace

CaptureFile::~CaptureFile() { Close(); }

std::optional<SourceError> CaptureFile::Open(const std::string& path, bool filesOnly) {
  Close();
  path_ = path;
  error_.clear();
  struct stat info {};
  if (filesOnly && (path == "-" || (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
                                    !S_ISDIR(info.st_mode)))) {
    return SourceError{0, path + ": not a file but a pipe or a device, which is not read here"};
  }
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    const int code = errno;
    return SourceError{code, "cannot open " + path + ": " + SystemErrorDescription(code)};
  }
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  // libpcap takes the stream over when it accepts it; a stream it refuses is
  // still ours to close.
  pcap_ = pcap_fopen_offline(file, errbuf);
  if (!pcap_) {
    if (file != stdin) std::fclose(file);
    std::string why = errbuf;
    if (why.find("unknown file format") != std::string::npos) {
      why = "not a pcap or pcapng capture file";
    } else if (why.find("truncated dump file") != std::string::npos) {
      why = "not a capture file: it ends before its header is complete (" + why + ")";
    } else if (why.empty()) {
      why = "not a readable capture file";
    }
    return SourceError{0, path + ": " + why};
  }
  frame_ = CapturedFrame{};
  frame_.linkType = pcap_datalink(pcap_);
  if (!IsSupportedLinkType(frame_.linkType)) {
    SourceError error{0, path + ": unsupported link type " + LinkTypeText(frame_.linkType)};
    Close();
    return error;
  }
  return std::nullopt;
}

CaptureFile::Next CaptureFile::NextFrame(std::span<const std::uint8_t>& frame) {
  if (wiretap_) return NextWiretapFrame(frame);
  if (!pcap_) {
    error_ = "the capture file is not open";
    return Next::kError;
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
  const std::string why = pcap_geterr(pcap_);
  if (why.find("different from the type of the first interface") != std::string::npos) {
    return ReadOnWithWiretap(why, frame);
  }
  if (why.find("truncated dump file") != std::string::npos) {
    error_ = path_ + ": the capture file is cut short (" + why + ")";
  } else {
    error_ = path_ + ": cannot read the capture file (" + why + ")";
  }
  return Next::kError;
}

// libpcap reads one link type per file. libwiretap reads the file again from
// its start, each frame under its own interface's link type, and goes on after
// the frames already given.
CaptureFile::Next CaptureFile::ReadOnWithWiretap(const std::string& why,
                                                 std::span<const std::uint8_t>& frame) {
  pcap_close(pcap_);  // leaves standard input open
  pcap_ = nullptr;
  if (path_ == "-" && lseek(STDIN_FILENO, 0, SEEK_SET) != 0) {
    error_ = "-: its interfaces differ in link type (" + why +
             "); such a capture is read from a file, not from a pipe";
    return Next::kError;
  }
  wiretap_ = std::make_unique<WiretapFile>();
  if (const auto failure = wiretap_->Open(path_)) {
    error_ = path_ + ": cannot read the capture file (" + *failure + ")";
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
  error_ = path_ +
           (wiretap_->CutShort() ? ": the capture file is cut short ("
                                 : ": cannot read the capture file (") +
           wiretap_->Error() + ")";
  return Next::kError;
}

void CaptureFile::Close() {
  if (pcap_) pcap_close(pcap_);
  pcap_ = nullptr;
  wiretap_.reset();
  frames_ = 0;
  frame_.bytes = {};
}

std::optional<SourceError> CaptureFileSource::Open(const std::string&) {
  readError_.clear();
  datagrams_ = 0;
  atEnd_ = false;
  return file_.Open(path_, filesOnly_);
}

std::optional<SourceError> CaptureFileSource::EndFailure() const {
  if (!readError_.empty()) return SourceError{0, readError_};
  if (atEnd_ && datagrams_ == 0) return SourceError{0, path_ + ": " + kNoDatagramText};
  return std::nullopt;
}

std::optional<CapturedFrame> CaptureFileSource::LastFrame() const {
  if (datagrams_ == 0) return std::nullopt;
  return file_.LastFrame();
}

int CaptureFileSource::Receive(ReceiveBuffer& buffer) {
  std::span<const std::uint8_t> frame;
  while (!interrupted_) {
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
    const std::span<const std::uint8_t> datagram = StripLinkLayer(file_.LinkType(), frame);
    if (datagram.empty()) continue;
    const std::size_t length = std::min(datagram.size(), buffer.size());
    std::memcpy(buffer.data(), datagram.data(), length);
    ++datagrams_;
    return static_cast<int>(length);
  }
  return kEndOfSource;
}

}  // namespace tarvelin
