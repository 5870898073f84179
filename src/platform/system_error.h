// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>

namespace tarvelin {

// The system's description of the errno value `code` in the user's language
// (the locale of the environment), as UTF-8 text.
std::string SystemErrorDescription(int code);

}  // namespace tarvelin
