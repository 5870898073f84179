// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// The link types the link-layer fuzzer tries: the first byte of an input picks
// one (modulo the count), the rest is the frame. The seed maker writes the
// index of a frame's link type first.
namespace tarvelin::fuzz {

inline constexpr int kLinkTypes[] = {0, 1, 9, 12, 14, 50, 101, 104, 108, 113, 228, 229, 276, 105};

}  // namespace tarvelin::fuzz
