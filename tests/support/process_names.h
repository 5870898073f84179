// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// Process names as the connection list orders them, in the window and in
// tarvelin-cli --connections: by the user's locale, case ignored. The order
// is the same under the C locale and the English and Russian ones (with
// Qt's collation and the C library's alike); by their bytes they sort
// otherwise ("Chrome" before "avahi-daemon").

#include <string>
#include <vector>

namespace tarvelin::test {

inline const std::vector<std::string> kProcessNamesInListOrder = {
    "avahi-daemon", "Chrome",     "cupsd", "Discord",          "firefox-esr", "NetworkManager",
    "python3",      "python3.11", "sshd",  "systemd-resolved", "Xorg",        "zoom",
};

}  // namespace tarvelin::test
