// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary frames of every link type through the link-layer stripping.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/link_layer.h"
#include "link_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int linkType = tarvelin::fuzz::kLinkTypes[data[0] % std::size(tarvelin::fuzz::kLinkTypes)];
  const std::span<const std::uint8_t> frame(data + 1, size - 1);
  const auto datagram = tarvelin::StripLinkLayer(linkType, frame);
  if (datagram.empty()) return 0;
  const bool inside = datagram.data() >= frame.data() &&
                      datagram.data() + datagram.size() <= frame.data() + frame.size();
  const int version = datagram[0] >> 4;
  if (!inside || datagram.size() > tarvelin::kMaxDatagram || (version != 4 && version != 6)) {
    std::abort();
  }
  return 0;
}
