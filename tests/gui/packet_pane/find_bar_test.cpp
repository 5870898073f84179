// SPDX-License-Identifier: GPL-2.0-or-later
// The find bar of the packet pane, on its own and in the main window.
#include "gui/packet_pane/find_bar.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/packet_pane/packet_pane.h"
#include "support/window_fixture.h"

namespace tarvelin {
namespace {

using test::Datagram;
using test::ReportOf;

// The report of a UDP datagram from 10.0.0.1 to 192.0.2.<host>, as the
// window shows it. Its bytes 00 01 C0 00 (the end of the source address and
// the start of the destination) sit across its first two dump lines.
QString ShownReport(int host, std::int32_t number) {
  const ReportTexts texts =
      ReportOf(Datagram("10.0.0.1", "192.0.2." + std::to_string(host)), number);
  return QStringLiteral("\r\n") + QString::fromStdString(texts.FPacketText);
}

constexpr const char* kAcrossLines = "00 01 C0 00";

// `count` lines "line <n>", each followed by CR LF.
QString NumberedLines(int first, int count) {
  QString out;
  for (int i = first; i < first + count; ++i) out += QStringLiteral("line %1\r\n").arg(i);
  return out;
}

// A test's name made of a case's name.
std::string TestName(const char* text) {
  std::string name;
  for (const char* c = text; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

// A pane with the find bar above it, as in the main window.
class FindBarTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto* column = new QVBoxLayout(&host);
    pane = CreateTextPane(&host);
    bar = new PaneFindBar(pane, &host);
    column->addWidget(bar);
    column->addWidget(pane, 1);
    host.resize(800, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }

  void Fill(int reports) {
    for (int i = 1; i <= reports; ++i) pane->appendText(ShownReport(i % 250, i));
  }

  void Find(const QString& query) {
    bar->open();
    bar->edit()->setText(query);
  }

  QString Result() const { return bar->result()->text(); }

  QWidget host;
  PacketPane* pane = nullptr;
  PaneFindBar* bar = nullptr;
};

// Keys pressed in the edit box after typing, and where they lead.
struct WalkCase {
  const char* name;
  std::vector<QKeyCombination> keys;
  const char* result;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class FindBarWalk : public FindBarTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(FindBarWalk, GoesToTheNextAndPreviousMatchAndWrapsAround) {
  Fill(5);
  pane->verticalScrollBar()->setValue(0);
  Find(QString::fromLatin1(kAcrossLines));
  ASSERT_EQ(Result(), QStringLiteral("1 из 5"));
  for (QKeyCombination key : GetParam().keys)
    QTest::keyClick(bar->edit(), key.key(), key.keyboardModifiers());
  EXPECT_EQ(Result(), QString::fromUtf8(GetParam().result));
  // The current match is the pane's selection, scrolled into view.
  EXPECT_TRUE(pane->selectedText().startsWith(QStringLiteral("00 01")));
  EXPECT_TRUE(pane->selectedText().endsWith(QStringLiteral("C0 00")));
  const QRect caret = pane->characterRect(pane->cursorPosition());
  EXPECT_TRUE(pane->viewport()->rect().intersects(caret));
}

const WalkCase kWalkCases[] = {
    {"F3 goes on", {Qt::Key_F3}, "2 из 5"},
    {"Enter goes on", {Qt::Key_Return, Qt::Key_Enter}, "3 из 5"},
    {"Shift+F3 goes back and wraps to the last", {Qt::SHIFT | Qt::Key_F3}, "5 из 5"},
    {"Shift+Enter goes back", {Qt::Key_F3, Qt::Key_F3, Qt::SHIFT | Qt::Key_Return}, "2 из 5"},
    {"past the last comes the first",
     {Qt::Key_F3, Qt::Key_F3, Qt::Key_F3, Qt::Key_F3, Qt::Key_F3},
     "1 из 5"},
};

INSTANTIATE_TEST_SUITE_P(Keys, FindBarWalk, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return TestName(info.param.name); });

TEST_F(FindBarTest, TypingGoesToTheFirstMatchAtOrAfterTheView) {
  Fill(40);
  pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum() / 2);
  const std::int64_t top = pane->firstVisibleLine();
  Find(QStringLiteral("00 01 C0"));
  const int index = Result().section(u' ', 0, 0).toInt() - 1;
  ASSERT_GT(index, 0) << Result().toStdString();
  EXPECT_GE(bar->search()[index].line, top);
  EXPECT_LT(bar->search()[index - 1].line, top);
}

TEST_F(FindBarTest, TheCaseOptionAndNothingFound) {
  Fill(3);
  Find(QStringLiteral("UDP"));
  const QString found = Result();
  EXPECT_EQ(found, QStringLiteral("3 из 3")) << "the newest of one per report";
  bar->edit()->setText(QStringLiteral("udp"));
  EXPECT_EQ(Result(), found) << "the case is not heeded by default";
  bar->caseSensitive()->setChecked(true);
  EXPECT_EQ(Result(), QStringLiteral("Не найдено"));
  EXPECT_FALSE(pane->hasSelection());
}

TEST_F(FindBarTest, TypingWhileThePaneFollowsGoesToTheNewestMatchAndOnUpThePane) {
  // 192.0.2.3 is the destination of reports 2, 12, 22 and 32; the view at
  // the end shows none of them.
  for (int i = 1; i <= 40; ++i) pane->appendText(ShownReport(i % 10 + 1, i));
  ASSERT_TRUE(pane->followsEnd());
  Find(QStringLiteral("192.0.2.3:"));
  EXPECT_EQ(Result(), QStringLiteral("4 из 4"));
  EXPECT_TRUE(pane->isInView(bar->search()[3].start(), bar->search()[3].end()));
  QTest::keyClick(bar->edit(), Qt::Key_Return);
  EXPECT_EQ(Result(), QStringLiteral("3 из 4")) << "Enter goes on up";
  QTest::keyClick(bar->edit(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Result(), QStringLiteral("4 из 4")) << "Shift+F3 comes back down";
  bar->edit()->setText(QStringLiteral("192.0.2.3: "));
  EXPECT_EQ(Result(), QStringLiteral("4 из 4")) << "a longer query stays on the match in view";
}

// Keys with no match current, and the count shown meanwhile.
struct NoMatchCase {
  const char* name;
  std::function<void(FindBarTest&)> arrange;
  const char* shown;  // while no match is the current one
  const char* after;  // after Enter
};

void PrintTo(const NoMatchCase& c, std::ostream* os) { *os << c.name; }

class FindBarWithoutAMatch : public FindBarTest,
                             public ::testing::WithParamInterface<NoMatchCase> {};

TEST_P(FindBarWithoutAMatch, ShowsTheCountAloneAndEnterGoesToTheNearestMatch) {
  GetParam().arrange(*this);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Result() == QString::fromUtf8(GetParam().shown); }))
      << Result().toStdString();
  QTest::keyClick(bar->edit(), Qt::Key_Return);
  EXPECT_EQ(Result(), QString::fromUtf8(GetParam().after));
}

const NoMatchCase kNoMatchCases[] = {
    {"the matches came after the query",
     [](FindBarTest& t) {
       t.Find(QString::fromLatin1(kAcrossLines));
       t.Fill(3);
     },
     "Всего: 3", "3 из 3"},
    {"the caret went elsewhere",
     [](FindBarTest& t) {
       t.Fill(5);
       t.pane->verticalScrollBar()->setValue(0);
       t.Find(QString::fromLatin1(kAcrossLines));
       // Between the second match and the third.
       const PaneText& text = t.pane->model();
       t.pane->setCursorPosition(text.offsetOf({t.bar->search()[1].line + 3, 0}));
     },
     "Всего: 5", "3 из 5"},
    {"Очистить, then new reports",
     [](FindBarTest& t) {
       t.Fill(3);
       t.Find(QString::fromLatin1(kAcrossLines));
       t.pane->clear();
       t.Fill(2);
     },
     "Всего: 2", "2 из 2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindBarWithoutAMatch, ::testing::ValuesIn(kNoMatchCases),
                         [](const auto& info) { return TestName(info.param.name); });

// Where the focus is in the bar when Esc is pressed.
struct EscapeCase {
  const char* name;
  std::function<QWidget*(PaneFindBar&)> focus;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class FindBarEscape : public FindBarTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(FindBarEscape, ClosesTheBarFromAnyOfItsControls) {
  Fill(3);
  Find(QString::fromLatin1(kAcrossLines));
  QWidget* focused = GetParam().focus(*bar);
  ASSERT_TRUE(focused->hasFocus());
  QTest::keyClick(focused, Qt::Key_Escape);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(pane->hasFocus());
}

const EscapeCase kEscapeCases[] = {
    {"the edit box", [](PaneFindBar& b) -> QWidget* { return b.edit(); }},
    {"the case option after a click",
     [](PaneFindBar& b) -> QWidget* {
       QTest::mouseClick(b.caseSensitive(), Qt::LeftButton);
       return b.caseSensitive();
     }},
    {"the down button",
     [](PaneFindBar& b) -> QWidget* {
       b.downButton()->setFocus(Qt::TabFocusReason);
       return b.downButton();
     }},
};

INSTANTIATE_TEST_SUITE_P(Focus, FindBarEscape, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return TestName(info.param.name); });

// The colour behind the character cell at `p`, from a fresh paint of the pane.
QColor CellColor(PacketPane* pane, PanePosition p) {
  QApplication::processEvents();
  const QImage image = pane->viewport()->grab().toImage();
  const QRect cell = pane->characterRect(pane->model().offsetOf(p));
  return image.pixelColor(cell.topLeft() + QPoint(1, 1));
}

TEST_F(FindBarTest, ABytesMatchIsSelectedAndCopiedAsItsBytesAlone) {
  host.resize(800, 700);  // room for every report
  Fill(3);
  Find(QString::fromLatin1(kAcrossLines));
  bar->downButton()->click();
  ASSERT_EQ(Result(), QStringLiteral("1 из 3"));
  const PaneMatch match = bar->search()[0];
  ASSERT_EQ(match.endLines, 1);

  // Ctrl+C in the find box with nothing selected there copies the match.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::keyClick(bar->edit(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(kAcrossLines));
  // And the pane's own copy.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  pane->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(kAcrossLines));
  // Text selected in the box is the box's to copy.
  bar->edit()->setSelection(0, 5);
  QTest::keyClick(bar->edit(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("00 01"));

  // Only the bytes show selected: not the character column after them, nor
  // the next line's label.
  const QColor selected = pane->palette().color(QPalette::Highlight);
  EXPECT_EQ(CellColor(pane, match.start()), selected);
  EXPECT_EQ(CellColor(pane, {match.line + 1, 8}), selected);
  EXPECT_NE(CellColor(pane, {match.line, 64}), selected) << "the character column";
  EXPECT_NE(CellColor(pane, {match.line + 1, 2}), selected) << "the label";
  // The other matches in view are highlighted.
  ASSERT_TRUE(pane->isInView(bar->search()[1].start(), bar->search()[1].end()));
  EXPECT_EQ(CellColor(pane, bar->search()[1].start()), QColor(255, 222, 110));
}

TEST_F(FindBarTest, TheViewStopsFollowingWhileTheBarHoldsAMatch) {
  Fill(40);
  ASSERT_TRUE(pane->followsEnd());
  Find(QString::fromLatin1(kAcrossLines));
  EXPECT_FALSE(pane->followsEnd());
  bar->downButton()->click();  // past the last comes the first report
  ASSERT_EQ(Result(), QStringLiteral("1 из 40"));
  const std::int64_t top = pane->firstVisibleRow();
  Fill(5);
  EXPECT_EQ(pane->firstVisibleRow(), top) << "reports arriving leave the view alone";
  bar->close();
  EXPECT_FALSE(pane->followsEnd()) << "closed away from the end, the view stays";

  Find(QString::fromLatin1(kAcrossLines));
  bar->upButton()->click();  // above the first comes the last report
  ASSERT_EQ(Result(), QStringLiteral("45 из 45"));
  pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
  EXPECT_FALSE(pane->followsEnd());
  bar->close();
  EXPECT_TRUE(pane->followsEnd()) << "closed at the end, the view follows again";
  Fill(1);
  EXPECT_EQ(pane->firstVisibleRow(), pane->rowCount() - pane->visibleRows());
}

TEST_F(FindBarTest, TheCountFollowsArrivingReportsAndAClear) {
  Fill(3);
  Find(QString::fromLatin1(kAcrossLines));
  EXPECT_EQ(Result(), QStringLiteral("3 из 3"));
  Fill(4);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Result() == QStringLiteral("3 из 7"); }, 2000))
      << Result().toStdString();
  EXPECT_TRUE(pane->hasSelection()) << "the current match stays selected";
  pane->clear();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Result() == QStringLiteral("Не найдено"); }, 2000))
      << Result().toStdString();
  EXPECT_TRUE(pane->followsEnd());
}

TEST_F(FindBarTest, AMatchThatLeavesThePaneGivesWayToTheNextThenToTheEnd) {
  pane->appendText(QStringLiteral("needle 1\r\n") + NumberedLines(0, 100) +
                   QStringLiteral("needle 2\r\n"));
  pane->verticalScrollBar()->setValue(0);
  Find(QStringLiteral("needle"));
  ASSERT_EQ(Result(), QStringLiteral("1 из 2"));
  // 51 lines over the bound: the first needle goes, the second stays.
  pane->appendText(NumberedLines(100, TextPane::kMaxLines - 102 + 50));
  ASSERT_GT(pane->model().firstLine(), bar->search()[0].line);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Result() == QStringLiteral("1 из 1"); }))
      << Result().toStdString();
  EXPECT_EQ(pane->selectedText(), QStringLiteral("needle"));
  EXPECT_TRUE(pane->isInView(bar->search()[0].start(), bar->search()[0].end()));
  EXPECT_FALSE(pane->followsEnd());

  pane->appendText(NumberedLines(300000, 100));  // and the second goes
  EXPECT_TRUE(QTest::qWaitFor([&] { return Result() == QStringLiteral("Не найдено"); }))
      << Result().toStdString();
  EXPECT_TRUE(pane->followsEnd());
  pane->appendText(NumberedLines(400000, 10));
  EXPECT_EQ(pane->firstVisibleRow(), pane->rowCount() - pane->visibleRows());
}

TEST_F(FindBarTest, AMatchBroughtIntoViewShowsItsReportsFirstLinesOrAFewLinesAboveIt) {
  Fill(20);
  Find(QString::fromLatin1(kAcrossLines));
  ASSERT_EQ(Result(), QStringLiteral("20 из 20"));
  bar->upButton()->click();
  ASSERT_EQ(Result(), QStringLiteral("19 из 20"));
  const PaneMatch match = bar->search()[18];
  std::int64_t packetId = match.line;
  while (!pane->model().line(packetId).startsWith(QStringLiteral("Packet ID: 19 "))) --packetId;
  EXPECT_EQ(pane->firstVisibleLine(), packetId - 1) << "the report's rule and Packet ID show";
  EXPECT_TRUE(pane->isInView(match.start(), match.end()));

  pane->clear();
  pane->appendText(NumberedLines(0, 40) + QStringLiteral("needle\r\n") + NumberedLines(40, 40));
  pane->verticalScrollBar()->setValue(0);
  bar->edit()->setText(QStringLiteral("needle"));
  ASSERT_EQ(Result(), QStringLiteral("1 из 1"));
  EXPECT_EQ(pane->firstVisibleLine(), 40 - PaneFindBar::kContextLines + pane->model().firstLine());
}

TEST_F(FindBarTest, F3RepeatsTheLastSearchWhileTheBarIsClosed) {
  Fill(5);
  pane->verticalScrollBar()->setValue(0);
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_F3);  // no search yet: the bar opens for one
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->edit()->hasFocus());
  QTest::keyClicks(bar->edit(), kAcrossLines);
  ASSERT_EQ(Result(), QStringLiteral("1 из 5"));
  QTest::keyClick(bar->edit(), Qt::Key_Escape);
  ASSERT_TRUE(bar->isHidden());

  QTest::keyClick(pane, Qt::Key_F3);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(Result(), QStringLiteral("2 из 5"));
  EXPECT_TRUE(pane->hasFocus());
  bar->close();
  QTest::keyClick(pane, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Result(), QStringLiteral("1 из 5"));
}

TEST_F(FindBarTest, TheButtonsAndTheContextMenu) {
  Fill(5);
  pane->verticalScrollBar()->setValue(0);
  Find(QString::fromLatin1(kAcrossLines));
  bar->downButton()->click();
  EXPECT_EQ(Result(), QStringLiteral("2 из 5"));
  bar->upButton()->click();
  bar->upButton()->click();
  EXPECT_EQ(Result(), QStringLiteral("5 из 5"));

  QAction added(QStringLiteral("Другое"));
  pane->addContextAction(&added);
  std::unique_ptr<QMenu> menu(pane->createContextMenu());
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё"),
                                QStringLiteral("Найти…"), QStringLiteral("Найти далее"),
                                QStringLiteral("Другое")}));
  auto trigger = [&](const QString& text) {
    for (QAction* action : menu->actions())
      if (action->text() == text) action->trigger();
  };
  QApplication::clipboard()->setText(QStringLiteral("before"));
  trigger(QStringLiteral("Копировать"));
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(kAcrossLines));
  trigger(QStringLiteral("Найти далее"));
  EXPECT_EQ(Result(), QStringLiteral("1 из 5"));
  trigger(QStringLiteral("Выделить всё"));
  EXPECT_EQ(pane->selectedText().size(), pane->characterCount() - (pane->lineCount() - 1));
  EXPECT_EQ(Result(), QStringLiteral("Всего: 5"));
  trigger(QStringLiteral("Найти…"));
  EXPECT_TRUE(bar->edit()->hasFocus());
}

TEST_F(FindBarTest, EscLeavesTheCaretAtTheMatchsStartAndEnterEditsNothingAway) {
  Fill(3);
  pane->verticalScrollBar()->setValue(0);
  Find(QString::fromLatin1(kAcrossLines));
  const int start = pane->model().offsetOf(bar->search()[0].start());
  const QString before = pane->text();
  QTest::keyClick(bar->edit(), Qt::Key_Escape);
  EXPECT_TRUE(pane->hasFocus());
  EXPECT_FALSE(pane->hasSelection());
  EXPECT_EQ(pane->cursorPosition(), start);
  QTest::keyClick(pane, Qt::Key_Return);
  EXPECT_EQ(pane->text(), before.left(start) + QStringLiteral("\r\n") + before.mid(start));
}

TEST_F(FindBarTest, TakesNoRoomWhileClosedAndNamesItsControls) {
  const int paneHeight = pane->height();
  bar->open();
  QApplication::processEvents();
  EXPECT_LT(pane->height(), paneHeight);
  EXPECT_LT(bar->geometry().bottom(), pane->geometry().top());
  bar->close();
  QApplication::processEvents();
  EXPECT_EQ(pane->height(), paneHeight);

  auto name = [](QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
  };
  EXPECT_EQ(name(bar->edit()), QStringLiteral("Найти"));
  EXPECT_EQ(name(bar->caseSensitive()), QStringLiteral("Учитывать регистр"));
  EXPECT_EQ(name(bar->upButton()), QStringLiteral("Найти выше"));
  EXPECT_EQ(name(bar->downButton()), QStringLiteral("Найти ниже"));
  EXPECT_EQ(name(bar->closeButton()), QStringLiteral("Закрыть поиск"));
  bar->open();
  bar->edit()->setText(QStringLiteral("nothing like it"));
  EXPECT_EQ(name(bar->result()), QStringLiteral("Не найдено")) << "the label reads its result";
}

// ------------------------------------------------------------- in the main window

class WindowFind : public test::WindowTest {};

TEST_F(WindowFind, CtrlFTypingAndF3WalkTheReportsOfACapture) {
  TForm1& f = Open();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.BitBtn6->click();
  std::vector<std::vector<std::uint8_t>> datagrams;
  for (int host = 1; host <= 4; ++host)
    datagrams.push_back(Datagram("10.0.0.1", "192.0.2." + std::to_string(host)));
  ASSERT_TRUE(Play(datagrams));
  ASSERT_TRUE(f.FindBar->isHidden());

  QWidget* pane = f.RichEdit1->widget();
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(f.FindBar->isVisible());
  EXPECT_TRUE(f.FindBar->edit()->hasFocus());
  QTest::keyClicks(f.FindBar->edit(), kAcrossLines);
  auto current = [&] {
    const QString shown = f.FindBar->result()->text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" из 4"))) << shown.toStdString();
    return shown.section(u' ', 0, 0).toInt();
  };
  EXPECT_EQ(current(), 4) << "the pane followed the capture: the newest match";
  QTest::keyClick(f.FindBar->edit(), Qt::Key_F3);
  EXPECT_EQ(current(), 3);
  QTest::keyClick(pane, Qt::Key_F3);  // F3 works from the pane too
  EXPECT_EQ(current(), 2);
  EXPECT_TRUE(f.RichEdit1->widget()->isVisible());
  f.FindBar->edit()->setFocus();
  QTest::keyClick(f.FindBar->edit(), Qt::Key_Escape);
  EXPECT_TRUE(f.FindBar->isHidden());
  EXPECT_TRUE(pane->hasFocus());
  QTest::keyClick(pane, Qt::Key_F3);  // and with the bar closed
  EXPECT_TRUE(f.FindBar->isVisible());
  EXPECT_EQ(current(), 1);
  f.BitBtn6->click();
}

}  // namespace
}  // namespace tarvelin
