// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <vector>

namespace tarvelin {

// The remote address of a row of the connection list, from its sub-items
// (protocol, local port, remote port, remote address, state text): the
// sub-items joined line by line, the first three lines dropped, and the
// line that follows. Empty when no line end follows it, as for a row with
// an empty state text.
std::string RemoteAddressFromRow(const std::vector<std::string>& subItems);

// The address of an interface list item ("address - [description]"): the
// text before its first "-", trimmed; empty when the text holds no "-".
std::string InterfaceAddressFromItem(const std::string& itemText);

}  // namespace tarvelin
