// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>

namespace tarvelin {

// The host name registered for a dotted IPv4 address (reverse lookup), or empty
// text when the address is not valid or no name is registered for it.
std::string ReverseLookup(const std::string& dottedAddress);

}  // namespace tarvelin
