#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// Converts UTF-8 text to Windows-1251, the code page of the packet log. A
// character that Windows-1251 cannot hold, and a byte that is not valid UTF-8,
// become "?". ASCII text comes back unchanged without a conversion.
std::string Utf8ToWindows1251(std::string_view utf8);

}  // namespace tarvelin
