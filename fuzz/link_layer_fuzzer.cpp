// Arbitrary frames of every link type through the link-layer stripping.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/link_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr int kTypes[] = {0, 1, 9, 12, 14, 50, 101, 104, 108, 113, 228, 276, 105};
  if (size < 1) return 0;
  const int linkType = kTypes[data[0] % std::size(kTypes)];
  const std::span<const std::uint8_t> frame(data + 1, size - 1);
  const auto datagram = tarvelin::StripLinkLayer(linkType, frame);
  if (datagram.empty()) return 0;
  const bool inside = datagram.data() >= frame.data() &&
                      datagram.data() + datagram.size() <= frame.data() + frame.size();
  if (!inside || datagram.size() > tarvelin::kMaxDatagram || (datagram[0] >> 4) != 4) std::abort();
  return 0;
}
