// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>

namespace tarvelin {

// The user's home directory: $HOME, or the password database's entry for the
// user when HOME is unset or not an absolute path; empty text when neither
// gives one (never the working directory).
std::string HomeDirectory();

}  // namespace tarvelin
