// SPDX-License-Identifier: GPL-2.0-or-later
// The packet log's entry format and its I/O error messages.
#include "core/log_format.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(LogEntry, IsCrLfTimeCrLfAndTheTextUnchanged) {
  EXPECT_EQ(LogEntry("12:34:56", "line 1\r\nline 2\r\n"), "\r\n12:34:56\r\nline 1\r\nline 2\r\n");
  EXPECT_EQ(LogEntry("1:02:03 PM", ""), "\r\n1:02:03 PM\r\n");
  EXPECT_EQ(LogEntry("09:00:00", "no line end"), "\r\n09:00:00\r\nno line end");
}

TEST(LoggedTexts, HeadersComeBeforeTheReportInFixedOrder) {
  ReportTexts texts;
  texts.FIPHeaderText = "ip\r\n";
  texts.FTCPHeaderText = "tcp\r\n";
  texts.FPacketText = "report\r\n";
  using V = std::vector<std::string_view>;
  EXPECT_EQ(LoggedTexts(texts, false, false), (V{"report\r\n"}));
  EXPECT_EQ(LoggedTexts(texts, true, false), (V{"ip\r\n", "report\r\n"}));
  EXPECT_EQ(LoggedTexts(texts, false, true), (V{"tcp\r\n", "report\r\n"}));
  EXPECT_EQ(LoggedTexts(texts, true, true), (V{"ip\r\n", "tcp\r\n", "report\r\n"}));
  texts.FTCPHeaderText.clear();  // not TCP: the entry still comes, empty
  EXPECT_EQ(LoggedTexts(texts, true, true), (V{"ip\r\n", "", "report\r\n"}));
}

// The creation failures that have a message of their own, by the system
// errors that name them: 2 the file not found, 3 the path not found, 4 too
// many open files, 5 access denied. A file that is created is never missing
// itself, so 2 has no errno value here; a missing folder on the way is 3.
TEST(IoErrorMessage, MessagesOfTheSystemErrorsTwoToFiveAndTheNumberOfAnyOther) {
  const struct {
    const char* meaning;
    std::vector<int> errors;
    const char* message;
  } kMeanings[] = {
      {"3: path not found", {ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP, EINVAL}, "Invalid filename"},
      {"4: too many open files", {EMFILE, ENFILE}, "Too many open files"},
      {"5: access denied", {EACCES, EPERM, EROFS, EISDIR, ETXTBSY}, "File access denied"},
  };
  for (const auto& m : kMeanings) {
    for (const int error : m.errors) {
      EXPECT_EQ(IoErrorMessage(error), m.message) << m.meaning << ", errno " << error;
    }
  }
  for (const int other : {ENOSPC, EIO, EBUSY, EDQUOT, ENXIO}) {
    EXPECT_EQ(IoErrorMessage(other), "I/O error " + std::to_string(other));
  }
}

TEST(ErrorBoxText, AddsAFullStopAfterLettersAndDigitsOnly) {
  EXPECT_EQ(ErrorBoxText("File not found"), "File not found.");
  EXPECT_EQ(ErrorBoxText("I/O error 28"), "I/O error 28.");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("What?!"), "What?!");  // '!' sorts before '.'
  EXPECT_EQ(ErrorBoxText("Да"), "Да.");         // bytes from 128 up sort after it
  EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace tarvelin
