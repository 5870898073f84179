// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/log_format.h"

#include <cerrno>

namespace tarvelin {

std::string LogEntry(std::string_view timeOfDay, std::string_view text) {
  std::string entry;
  entry.reserve(timeOfDay.size() + text.size() + 4);
  entry.append("\r\n").append(timeOfDay).append("\r\n").append(text);
  return entry;
}

std::vector<std::string_view> LoggedTexts(const ReportTexts& texts, bool ipHeader, bool tcpHeader) {
  std::vector<std::string_view> out;
  if (ipHeader) out.push_back(texts.FIPHeaderText);
  if (tcpHeader) out.push_back(texts.FTCPHeaderText);
  out.push_back(texts.FPacketText);
  return out;
}

std::string IoErrorMessage(int errnoValue) {
  switch (errnoValue) {
    // A file that is not there is never an error when the log is created: a
    // missing one is made. What goes wrong is the way to it, or its name.
    case ENOENT:  // a folder on the path is missing
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:  // no permission, or a file system that takes no writes
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(errnoValue);
  }
}

std::string ErrorBoxText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message.push_back('.');
  return message;
}

}  // namespace tarvelin
