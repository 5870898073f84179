// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/capture_file_wiretap.h"

#include <map>
#include <mutex>
#include <string_view>

#include <wireshark.h>
#include <wiretap/pcap-encap.h>
#include <wiretap/wtap.h>
#include <wsutil/wslog.h>

#include "core/link_layer.h"
#include "core/pcapng_format.h"

namespace tarvelin {

namespace {

// The link types StripLinkLayer knows, by libwiretap's encapsulation. Where
// several map to one encapsulation (raw IP, PPP) they are stripped alike; the
// value capture files carry is taken.
const std::map<int, int>& LinkTypeByEncapsulation() {
  static const std::map<int, int> table = [] {
    std::map<int, int> byEncapsulation;
    for (const int linkType : kSupportedLinkTypes) {
      byEncapsulation.emplace(wtap_pcap_encap_to_wtap_encap(linkType), linkType);
    }
    return byEncapsulation;
  }();
  return table;
}

void InitWiretap() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Errors come back as values; its log would only slow reading down.
    ws_log_set_level(LOG_LEVEL_CRITICAL);
    wtap_init(FALSE);
  });
}

std::string ErrorText(int err, gchar* info) {
  std::string text = wtap_strerror(err);
  if (info) {
    text += std::string(": ") + info;
    g_free(info);
  }
  return text;
}

}  // namespace

struct WiretapFile::State {
  wtap* file = nullptr;
  wtap_rec record;
  Buffer buffer;
  std::string process;

  // The program a frame's comment names, as Tarvelin writes it
  // ("process: NAME (PID)"); empty when none does. Valid until the next frame.
  std::string_view ProcessComment() {
    process.clear();
    if (record.block == nullptr) return {};
    const guint comments = wtap_block_count_option(record.block, OPT_COMMENT);
    for (guint i = 0; i < comments; ++i) {
      char* text = nullptr;
      if (wtap_block_get_nth_string_option_value(record.block, OPT_COMMENT, i, &text) !=
              WTAP_OPTTYPE_SUCCESS ||
          text == nullptr) {
        continue;
      }
      const std::string_view comment(text);
      if (comment.starts_with(kPcapngProcessComment)) {
        process = comment.substr(kPcapngProcessComment.size());
        break;
      }
    }
    return process;
  }

  State() {
    wtap_rec_init(&record);
    ws_buffer_init(&buffer, 2048);
  }
  ~State() {
    if (file) wtap_close(file);
    wtap_rec_cleanup(&record);
    ws_buffer_free(&buffer);
  }
};

WiretapFile::WiretapFile() = default;
WiretapFile::~WiretapFile() = default;

std::optional<std::string> WiretapFile::Open(const std::string& path) {
  InitWiretap();
  state_ = std::make_unique<State>();
  int err = 0;
  gchar* info = nullptr;
  state_->file =
      wtap_open_offline(path.c_str(), open_info_name_to_type("pcapng"), &err, &info, FALSE);
  if (!state_->file) {
    systemError_ = err > 0 ? err : 0;  // libwiretap's own errors are negative
    std::string why = ErrorText(err, info);
    state_.reset();
    return why;
  }
  return std::nullopt;
}

WiretapFile::Next WiretapFile::NextFrame(CapturedFrame& frame) {
  if (!state_) {
    error_ = "the capture file is not open";
    return Next::kError;
  }
  int err = 0;
  gchar* info = nullptr;
  gint64 offset = 0;
  for (;;) {
    wtap_rec_reset(&state_->record);
    if (!wtap_read(state_->file, &state_->record, &state_->buffer, &err, &info, &offset)) break;
    if (state_->record.rec_type != REC_TYPE_PACKET) continue;
    const wtap_packet_header& header = state_->record.rec_header.packet_header;
    const auto& table = LinkTypeByEncapsulation();
    const auto found = table.find(header.pkt_encap);
    frame.linkType = found == table.end() ? -1 : found->second;
    frame.bytes =
        std::span<const std::uint8_t>(ws_buffer_start_ptr(&state_->buffer), header.caplen);
    frame.seconds = static_cast<std::int64_t>(state_->record.ts.secs);
    frame.microseconds = static_cast<std::uint32_t>(state_->record.ts.nsecs / 1000);
    frame.originalLength = header.len;
    frame.process = state_->ProcessComment();
    return Next::kFrame;
  }
  if (err == 0) return Next::kEnd;
  error_ = ErrorText(err, info);
  cutShort_ = err == WTAP_ERR_SHORT_READ;
  systemError_ = err > 0 ? err : 0;
  return Next::kError;
}

}  // namespace tarvelin
