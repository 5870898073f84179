// The packet log's entry format and its I/O error messages.
#include <cerrno>

#include <gtest/gtest.h>

#include "core/log_format.h"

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

TEST(IoErrorMessage, ChosenByTheMeaningOfTheSystemError) {
  struct Case {
    int error;
    const char* message;
  };
  const Case cases[] = {
      {ENOENT, "File not found"},
      {ENOTDIR, "File not found"},
      {ENAMETOOLONG, "Invalid filename"},
      {EINVAL, "Invalid filename"},
      {ELOOP, "Invalid filename"},
      {EMFILE, "Too many open files"},
      {ENFILE, "Too many open files"},
      {EACCES, "File access denied"},
      {EPERM, "File access denied"},
      {EROFS, "File access denied"},
      {EISDIR, "File access denied"},
      {ENOSPC, "I/O error 28"},
      {EIO, "I/O error 5"},
      {EBUSY, "I/O error 16"},
  };
  for (const auto& c : cases) EXPECT_EQ(IoErrorMessage(c.error), c.message) << c.error;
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
