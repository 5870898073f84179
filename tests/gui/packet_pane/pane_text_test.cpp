// SPDX-License-Identifier: GPL-2.0-or-later
// The pane's text and its search, without a window.
#include "gui/packet_pane/pane_text.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "core/report.h"
#include "gui/packet_pane/pane_search.h"

namespace tarvelin {
namespace {

// `count` lines "line <n>", each followed by CR LF.
QString NumberedLines(int first, int count) {
  QString out;
  for (int i = first; i < first + count; ++i) out += QStringLiteral("line %1\r\n").arg(i);
  return out;
}

// Everything a screen reader is told about changes, applied to a copy of the
// text, gives the text: appends, the bound, typing, clearing.
TEST(PaneTextChanges, RebuildTheTextWhenAppliedToACopy) {
  constexpr int kBound = 500;
  PaneText text(kBound);
  QString mirror;
  text.setChangeListener([&](int offset, const QString& removed, const QString& inserted) {
    ASSERT_EQ(mirror.mid(offset, removed.size()), removed);
    mirror.replace(offset, removed.size(), inserted);
  });

  text.append(NumberedLines(0, kBound - 3));
  EXPECT_EQ(mirror, text.text());
  text.append(NumberedLines(kBound, 95));  // drops the oldest
  EXPECT_EQ(mirror, text.text());
  const std::string more = NumberedLines(kBound + 95, 60).toStdString();
  text.appendUtf8({"\r\n", more, "tail"});  // drops more, leaves lines of one block
  EXPECT_EQ(mirror, text.text());
  text.setAnchor(text.positionAt(5));
  text.setCaret(text.positionAt(20), true);
  text.insertAtCursor(u"typed");
  text.setAnchor(text.moved(PaneMove::kPreviousChar, 0));
  text.insertAtCursor(u"");
  text.insertAtCursor(u"\n");
  EXPECT_EQ(mirror, text.text());
  text.replaceRange(3, 40, u"x\r\ny");
  EXPECT_EQ(mirror, text.text());
  text.setText(u"message\r\nline two");
  EXPECT_EQ(mirror, text.text());
  text.clear();
  EXPECT_EQ(mirror, text.text());
}

// UTF-8 parts appended give the lines, caret and changes that their text
// decoded first gives: line ends of every kind, also split between parts,
// controls that end no line, text beyond ASCII wherever it falls among the
// plain bytes, and bytes that are no UTF-8 (in a part, or cut off at its end).
TEST(PaneTextUtf8, AppendsWhatTheDecodedTextWould) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
  };
  const std::string report = [] {
    auto buffer = std::make_unique<ReceiveBuffer>();
    for (std::size_t i = 0; i < 1500; ++i) (*buffer)[i] = static_cast<std::uint8_t>(i * 7);
    (*buffer)[0] = 0x45;
    ReportTexts texts;
    BuildReport(*buffer, 1500, 7, texts);
    return texts.FPacketText;
  }();
  const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  const Case cases[] = {
      {"a report", {"\r\n", report}},
      {"a report with its header", {"\r\n", report.substr(0, 300), "\r\n", report}},
      {"CR LF split between parts", {"a\r", "\nb\r", "", "\n"}},
      {"CR, LF, CR CR LF", {"x\r\ry\nz\r\r\n\nw"}},
      {"nothing", {}},
      {"empty parts", {"", "", "w", ""}},
      {"controls that end no line", {"\t\x01\x0B\x0C\x0E\x1F" + plain + "\x7F"}},
      {"beyond ASCII", {"Ошибка: " + plain + "é" + plain + "\r\n" + plain.substr(0, 15) + "€x"}},
      {"no UTF-8", {plain + "\xD0\r\n\xFF\xFE" + plain + "\xE2\x82", "x\x82\xAC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneText expected(1000), text(1000);
    std::vector<std::tuple<int, QString, QString>> expectedChanges, changes;
    expected.setChangeListener([&](int offset, const QString& removed, const QString& inserted) {
      expectedChanges.emplace_back(offset, removed, inserted);
    });
    text.setChangeListener([&](int offset, const QString& removed, const QString& inserted) {
      changes.emplace_back(offset, removed, inserted);
    });
    for (PaneText* t : {&expected, &text}) {
      t->append(u"typed before");
      t->setCaret(t->endPosition(), false);
    }
    std::string all;
    for (const auto& part : c.parts) all += part;
    expected.append(QString::fromStdString(all));
    switch (c.parts.size()) {  // appendUtf8 takes its parts as written at a call
      case 0:
        text.appendUtf8({});
        break;
      case 1:
        text.appendUtf8({c.parts[0]});
        break;
      case 2:
        text.appendUtf8({c.parts[0], c.parts[1]});
        break;
      case 4:
        text.appendUtf8({c.parts[0], c.parts[1], c.parts[2], c.parts[3]});
        break;
      default:
        FAIL() << c.parts.size() << " parts";
    }
    ASSERT_EQ(text.lineCount(), expected.lineCount());
    for (int i = 0; i < text.lineCount(); ++i)
      EXPECT_EQ(text.lineText(i), expected.lineText(i)) << i;
    EXPECT_EQ(text.caret(), expected.caret());
    EXPECT_EQ(changes, expectedChanges);
    EXPECT_EQ(text.characterCount(), expected.characterCount());
  }
}

// The lines of one append share its memory, and each stays as it was while
// the others are changed, dropped by the bound, or cleared.
TEST(PaneTextUtf8, LinesOfOneAppendStayWhateverHappensToTheOthers) {
  PaneText text(4);
  text.appendUtf8({"one\r\ntwo\r\nthree\r\nfour\r\nfive"});  // "one" is dropped
  text.setCaret({text.firstLine() + 1, 3}, false);           // after "thr"
  text.insertAtCursor(u"-");
  text.replaceRange(text.offsetOf({text.firstLine() + 2, 2}),
                    text.offsetOf({text.firstLine() + 3, 1}), u"UR\r\nFI");
  std::vector<QString> lines;
  for (int i = 0; i < text.lineCount(); ++i) lines.push_back(text.lineText(i));
  EXPECT_EQ(lines, (std::vector<QString>{"two", "thr-ee", "foUR", "FIive"}));
  text.appendUtf8({"\r\nsix"});  // drops "two"
  const QString kept = text.lineText(3);
  text.clear();
  EXPECT_EQ(kept, QStringLiteral("six"));
  EXPECT_EQ(text.text(), QString());
}

// ------------------------------------------------------------- search

// The 46-byte TCP datagram whose dump reads
//   000000 45 00 00 2E 4A 3C 00 00 | 80 06 04 49 C0 00 02 0A     E...J<.....I....
//   000010 C6 33 64 07 C0 00 00 50 | 12 34 56 78 B2 D0 5E 00     .3d....P.4Vx..^.
//   000020 50 18 FA F0 4A CF 00 00 | 68 65 6C 6C 6F 21           P...J...hello!
// as the window shows it: a line end, then the report.
QString Report(std::int32_t number) {
  static const std::vector<std::uint8_t> datagram = {
      0x45, 0x00, 0x00, 0x2E, 0x4A, 0x3C, 0x00, 0x00, 0x80, 0x06, 0x04, 0x49,
      0xC0, 0x00, 0x02, 0x0A, 0xC6, 0x33, 0x64, 0x07, 0xC0, 0x00, 0x00, 0x50,
      0x12, 0x34, 0x56, 0x78, 0xB2, 0xD0, 0x5E, 0x00, 0x50, 0x18, 0xFA, 0xF0,
      0x4A, 0xCF, 0x00, 0x00, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x21};
  auto buffer = std::make_unique<ReceiveBuffer>();
  std::copy(datagram.begin(), datagram.end(), buffer->begin());
  ReportTexts texts;
  BuildReport(*buffer, static_cast<std::uint16_t>(datagram.size()), number, texts);
  return QStringLiteral("\r\n") + QString::fromStdString(texts.FPacketText);
}

// Line numbers of the first dump line of each report in `text`.
std::vector<std::int64_t> DumpStarts(const PaneText& text) {
  std::vector<std::int64_t> starts;
  for (std::int64_t l = text.firstLine(); l <= text.lastLine(); ++l)
    if (text.line(l).startsWith(QStringLiteral("000000 45"))) starts.push_back(l);
  return starts;
}

std::vector<PaneMatch> All(const PaneSearch& search) {
  std::vector<PaneMatch> out;
  for (int i = 0; i < search.count(); ++i) out.push_back(search[i]);
  return out;
}

struct SearchCase {
  const char* name;
  const char* query;
  bool caseSensitive;
  int perReport;  // matches in each report
  // The first match, from the report's first dump line: lines and columns.
  int startLine, startColumn, endLine, endColumn;
  const char* copied;  // the first match as copied
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, FindsWhatIsShownAndBytesWhereverTheDumpPutsThem) {
  const SearchCase& c = GetParam();
  PaneText text(1000);
  for (int i = 1; i <= 3; ++i) text.append(Report(i));
  PaneSearch search;
  search.setQuery(QString::fromUtf8(c.query), c.caseSensitive);
  search.update(text, text.takeFirstChangedLine());
  ASSERT_EQ(search.count(), 3 * c.perReport);
  if (c.perReport == 0) return;
  const std::vector<std::int64_t> dumps = DumpStarts(text);
  ASSERT_EQ(dumps.size(), 3u);
  for (int r = 0; r < 3; ++r) {
    const PaneMatch& m = search[r * c.perReport];
    EXPECT_EQ(m.start(), (PanePosition{dumps[r] + c.startLine, c.startColumn})) << "report " << r;
    EXPECT_EQ(m.end(), (PanePosition{dumps[r] + c.endLine, c.endColumn})) << "report " << r;
    EXPECT_EQ(PaneSearch::MatchedText(text, m), QString::fromUtf8(c.copied)) << "report " << r;
  }
}

const SearchCase kSearchCases[] = {
    {"text as shown, separator included", "00 00 | 80 06", false, 1, 0, 25, 0, 38, "00 00 | 80 06"},
    {"bytes around the separator", "00 00 80 06", false, 1, 0, 25, 0, 38, "00 00 80 06"},
    {"bytes across two dump lines", "02 0A C6 33", false, 1, 0, 51, 1, 12, "02 0A C6 33"},
    {"eight bytes around the separator", "00 00 68 65 6C 6C 6F 21", false, 1, 2, 25, 2, 50,
     "00 00 68 65 6C 6C 6F 21"},
    {"bytes in lower case, found once", "4a 3c", false, 1, 0, 19, 0, 24, "4A 3C"},
    {"bytes ignore the case option", "4a 3c", true, 1, 0, 19, 0, 24, "4A 3C"},
    {"bytes of two reports do not join", "6F 21 45 00", false, 0, 0, 0, 0, 0, nullptr},
    {"a blank-separated query that is not bytes", "4A 3C0", false, 0, 0, 0, 0, 0, nullptr},
    // "000000 45", "000010 C6", "000020 50": a label's end and the byte after it.
    {"bytes never begin in the first label", "00 45", false, 0, 0, 0, 0, 0, nullptr},
    {"bytes never begin in a later label", "10 C6", false, 0, 0, 0, 0, 0, nullptr},
    {"the character column, any case", "HELLO", false, 1, 2, 69, 2, 74, "hello"},
    {"the character column, case kept", "HELLO", true, 0, 0, 0, 0, 0, nullptr},
    {"the report's own text", "Packet dump", true, 1, -1, 31, -1, 42, "Packet dump"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(kSearchCases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

TEST(Search, FindsTypedTextBeyondAsciiInEitherCase) {
  PaneText text(1000);
  text.append(Report(1));
  text.append(u"Заметка: ПРИВЕТ от Kelvin\r\n");
  PaneSearch search;
  for (const auto& [query, caseSensitive, count] :
       {std::tuple{u"привет", false, 1}, std::tuple{u"привет", true, 0},
        std::tuple{u"ПРИВЕТ", true, 1}, std::tuple{u"kelvin", false, 1},
        std::tuple{u"kelvin", true, 0}}) {
    search.setQuery(QString::fromUtf16(query), caseSensitive);
    search.update(text, text.firstLine());
    EXPECT_EQ(search.count(), count) << QString::fromUtf16(query).toStdString() << caseSensitive;
  }
}

TEST(SearchWhileReportsArrive, KeepsTheMatchesOfTheRingAndNoOthers) {
  constexpr int kBound = 100;
  PaneText text(kBound);
  PaneSearch live;
  live.setQuery(QStringLiteral("02 0A C6 33"), false);
  for (int i = 1; i <= 40; ++i) {
    text.append(Report(i));
    if (i % 3 == 0) live.update(text, text.takeFirstChangedLine());  // now and then
  }
  live.update(text, text.takeFirstChangedLine());
  PaneSearch fresh;
  fresh.setQuery(live.query(), false);
  fresh.update(text, text.firstLine());
  EXPECT_EQ(All(live), All(fresh));
  ASSERT_GT(live.count(), 0);
  EXPECT_LT(live.count(), 40) << "matches of reports that left the ring are gone";
  EXPECT_GE(live[0].line, text.firstLine());

  // Typing into a dump line breaks the bytes it held.
  const std::int64_t dump = DumpStarts(text).back();
  text.setCaret({dump, 52}, false);
  text.insertAtCursor(u"x");
  live.update(text, text.takeFirstChangedLine());
  EXPECT_EQ(live.count(), fresh.count() - 1);

  text.clear();
  live.update(text, text.takeFirstChangedLine());
  EXPECT_EQ(live.count(), 0);
}

TEST(SearchWhileReportsArrive, FindsBytesSplitBetweenTwoAppends) {
  PaneText text(1000);
  const QString report = Report(1);
  const qsizetype cut = report.indexOf(QStringLiteral("000010"));
  PaneSearch search;
  search.setQuery(QStringLiteral("02 0A C6 33"), false);
  text.append(QStringView(report).left(cut));
  search.update(text, text.takeFirstChangedLine());
  EXPECT_EQ(search.count(), 0);
  text.append(QStringView(report).mid(cut));
  search.update(text, text.takeFirstChangedLine());
  EXPECT_EQ(search.count(), 1);
}

TEST(SearchWhileReportsArrive, TellsWhereAMatchIsAndWhichMatchesALineHolds) {
  PaneText text(1000);
  for (int i = 1; i <= 5; ++i) text.append(Report(i));
  PaneSearch search;
  search.setQuery(QStringLiteral("02 0A C6 33"), false);
  search.update(text, text.takeFirstChangedLine());
  ASSERT_EQ(search.count(), 5);
  EXPECT_EQ(search.indexOf(search[3].start(), search[3].end()), 3);
  EXPECT_EQ(search.indexOf(search[3].start(), search[4].end()), -1);
  EXPECT_EQ(search.firstFrom(search[3].start()), 3);
  EXPECT_EQ(search.firstFrom({search[3].line, search[3].column + 1}), 4);
  const auto [first, last] = search.onLines(search[2].line + 1, search[2].line + 1);
  EXPECT_LE(first, 2);
  EXPECT_GT(last, 2);
  // Only the bytes of each dump line are covered, not its label or characters.
  EXPECT_EQ(PaneSearch::ColumnsOn(search[2], search[2].line, 77), std::make_pair(51, 56));
  EXPECT_EQ(PaneSearch::ColumnsOn(search[2], search[2].line + 1, 77), std::make_pair(7, 12));
  EXPECT_EQ(PaneSearch::ColumnsOn(search[2], search[2].line + 2, 77), std::make_pair(0, 0));
}

}  // namespace
}  // namespace tarvelin
