#pragma once

#include <string>

namespace tarvelin {

// The user's home directory: $HOME, or the password database's entry for the
// user when HOME is unset; "." when neither gives one.
std::string HomeDirectory();

}  // namespace tarvelin
