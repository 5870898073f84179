// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/capture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include "capture/pcap_error.h"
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

}  // namespace

CaptureFile::~CaptureFile() { Close(); }

std::optional<SourceError> CaptureFile::Open(const std::string& path, bool filesOnly) {
  Close();
  path_ = path;
  error_.clear();
  struct stat info {};
  if (filesOnly && (path == "-" || (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
                                    !S_ISDIR(info.st_mode)))) {
    return SourceError{
        0, Substitute(Translate("CaptureFile",
                                "%1: не файл, а канал или устройство; такие здесь не читаются"),
                      {path})};
  }
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    const int code = errno;
    return SourceError{code, Substitute(Translate("CaptureFile", "%1: не удаётся открыть: %2"),
                                        {path, SystemErrorDescription(code)})};
  }
  // What the file is, before libpcap reads from it: a folder or an empty file
  // would only be told in libpcap's own words.
  std::optional<SourceError> refused;
  if (::fstat(fileno(file), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      refused = SourceError{
          EISDIR, Substitute(Translate("CaptureFile", "%1: это папка, а не файл захвата"), {path})};
    } else if (S_ISREG(info.st_mode) && info.st_size == 0) {
      refused = SourceError{0, Substitute(Translate("CaptureFile", "%1: файл пуст"), {path})};
    }
  }
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  // libpcap takes the stream over when it accepts it; a stream it refuses is
  // still ours to close.
  if (!refused) pcap_ = pcap_fopen_offline(file, errbuf);
  if (!pcap_) {
    if (file != stdin) std::fclose(file);
    if (refused) return refused;
    const std::string why = errbuf;
    if (why.find("unknown file format") != std::string::npos) {
      return SourceError{
          0, Substitute(Translate("CaptureFile", "%1: не файл захвата pcap или pcapng"), {path})};
    }
    if (why.find("only got 0") != std::string::npos &&
        why.find("file header") != std::string::npos) {
      return SourceError{0, Substitute(Translate("CaptureFile", "%1: файл пуст"), {path})};
    }
    if (why.find("truncated") != std::string::npos) {
      return SourceError{
          0, Substitute(Translate("CaptureFile", "%1: файл обрывается в заголовке файла захвата"),
                        {path})};
    }
    if (const int code = PcapErrorNumber(why)) {
      return SourceError{
          code, Substitute(Translate("CaptureFile", "%1: не удаётся прочитать файл захвата: %2"),
                           {path, SystemErrorDescription(code)})};
    }
    return SourceError{
        0, Substitute(
               Translate("CaptureFile",
                         "%1: заголовок файла захвата повреждён или его версия не поддерживается"),
               {path})};
  }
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
    return ReadOnWithWiretap(frame);
  }
  error_ = ReadFailure(why.find("truncated") != std::string::npos, why);
  return Next::kError;
}

std::string CaptureFile::ReadFailure(bool cutShort, const std::string& why) const {
  const std::string frame = std::to_string(frames_ + 1);
  if (cutShort) {
    return Substitute(Translate("CaptureFile", "%1: файл захвата обрывается в кадре %2"),
                      {path_, frame});
  }
  if (const int code = PcapErrorNumber(why)) {
    return Substitute(Translate("CaptureFile", "%1: не удаётся прочитать файл захвата: %2"),
                      {path_, SystemErrorDescription(code)});
  }
  return Substitute(Translate("CaptureFile", "%1: файл захвата повреждён в кадре %2"),
                    {path_, frame});
}

// libpcap reads one link type per file. libwiretap reads the file again from
// its start, each frame under its own interface's link type, and goes on after
// the frames already given.
CaptureFile::Next CaptureFile::ReadOnWithWiretap(std::span<const std::uint8_t>& frame) {
  pcap_close(pcap_);  // leaves standard input open
  pcap_ = nullptr;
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
  if (const auto failure = wiretap_->Open(path_)) {
    error_ = ReadFailure(false, *failure);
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
  error_ = ReadFailure(wiretap_->CutShort(), wiretap_->Error());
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
  heldDatagram_ = false;
  atEnd_ = false;
  return file_.Open(path_, filesOnly_);
}

std::optional<SourceError> CaptureFileSource::EndFailure() const {
  if (!readError_.empty()) return SourceError{0, readError_};
  if (atEnd_ && !heldDatagram_) {
    return SourceError{
        0,
        Substitute(Translate("CaptureFile", "%1: в файле нет ни одной датаграммы IPv4"), {path_})};
  }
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
