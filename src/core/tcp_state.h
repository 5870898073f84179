// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <string>

namespace tarvelin {

// The text of a state number of the connection list: 1..12, or empty text
// for every other number.
std::string TcpStateToText(std::uint32_t state);

// The state number of the connection list for a Linux TCP state
// (TCP_ESTABLISHED = 1 ... TCP_NEW_SYN_RECV = 12 of the kernel), 0 when unknown.
std::uint32_t LinuxTcpStateToNumber(std::uint32_t linuxState);

}  // namespace tarvelin
