// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary lines from a capture helper (one on another computer may write
// anything): each is read, and what is read must be printable and, for the
// counts, the numbers written back must read the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/capture_helper_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace protocol = tarvelin::helper_protocol;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const protocol::Line line = protocol::ParseLine(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    for (const char c : line.text) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
        std::abort();
      }
    }
    if (line.kind == protocol::Line::kCountsLine) {
      const protocol::Line again =
          protocol::ParseLine(protocol::CountsLine(line.received, line.dropped));
      if (again.kind != line.kind || again.received != line.received ||
          again.dropped != line.dropped) {
        std::abort();
      }
    }
    if (line.kind == protocol::Line::kErrorLine && line.code < 0) std::abort();
  }
  return 0;
}
