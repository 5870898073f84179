// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string_view>

namespace tarvelin {

// The errno value whose description ends a libpcap error text ("eth0:
// SIOCGIFHWADDR: No such device", "... (socket: Operation not permitted)"),
// or 0 when the text names none. libpcap writes these descriptions in
// English whatever the user's language.
int PcapErrorNumber(std::string_view text);

}  // namespace tarvelin
