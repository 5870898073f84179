// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/packet_pane/packet_pane.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "gui/packet_pane/text_pane.h"

namespace tarvelin {
namespace {

constexpr int kMaxLines = TextPane::kMaxLines;

// `count` lines "<prefix><n>", each followed by CR LF.
QString NumberedLines(int first, int count, const QString& prefix = QStringLiteral("line ")) {
  QString out;
  for (int i = first; i < first + count; ++i) out += prefix + QString::number(i) + "\r\n";
  return out;
}

class PacketPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pane.resize(640, 320);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  }

  // Rows the pane should have: every line takes ceil(length / columns) rows, at least one.
  std::int64_t ExpectedRows() const {
    std::int64_t rows = 0;
    for (int i = 0; i < pane.lineCount(); ++i) {
      const auto length = pane.lineText(i).size();
      rows += length == 0 ? 1 : (length + pane.columns() - 1) / pane.columns();
    }
    return rows;
  }

  void Mouse(QEvent::Type type, int offset, Qt::KeyboardModifiers modifiers = {}) {
    const QPointF point = QRectF(pane.characterRect(offset)).center() - QPointF(2, 0);
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, pane.viewport()->mapToGlobal(point), Qt::LeftButton, buttons,
                      modifiers);
    QApplication::sendEvent(pane.viewport(), &event);
  }

  PacketPane pane;
};

// ------------------------------------------------------------- the text

struct TextCase {
  const char* name;
  std::function<void(PacketPane&)> act;
  QString expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class PaneText : public PacketPaneTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PaneText, HoldsWhatWasAppendedTypedAndReplaced) {
  GetParam().act(pane);
  EXPECT_EQ(pane.text().toStdString(), GetParam().expected.toStdString());
  EXPECT_EQ(pane.characterCount(), pane.text().size());
}

const TextCase kTextCases[] = {
    {"empty pane", [](PacketPane&) {}, ""},
    {"first report after the leading line end",
     [](PacketPane& p) { p.appendText(u"\r\nreport\r\n\r\n"); }, "\r\nreport\r\n\r\n"},
    {"reports one after another",
     [](PacketPane& p) {
       p.appendText(u"\r\nfirst\r\n");
       p.appendText(u"\r\nsecond\r\n");
     },
     "\r\nfirst\r\n\r\nsecond\r\n"},
    {"LF and a lone CR end lines like CR LF", [](PacketPane& p) { p.appendText(u"a\nb\rc\r\n"); },
     "a\r\nb\r\nc\r\n"},
    {"control characters of the dump are kept",
     [](PacketPane& p) { p.appendText(u"x\u0019\u001f\u007fy\tz"); }, "x\u0019\u001f\u007fy\tz"},
    {"typed text stays and the next report follows it",
     [](PacketPane& p) {
       p.appendText(u"\r\nreport 1\r\n");
       QTest::keyClick(&p, Qt::Key_End, Qt::ControlModifier);
       QTest::keyClicks(&p, "my note");
       p.appendText(u"\r\nreport 2\r\n");
     },
     "\r\nreport 1\r\nmy note\r\nreport 2\r\n"},
    {"typing in the middle, with a line break",
     [](PacketPane& p) {
       p.appendText(u"abc\r\ndef");
       p.setCursorPosition(1);
       QTest::keyClicks(&p, "X");
       QTest::keyClick(&p, Qt::Key_Return);
       QTest::keyClicks(&p, "Y");
     },
     "aX\r\nYbc\r\ndef"},
    {"Cyrillic typed text",
     [](PacketPane& p) {
       p.appendText(u"a");
       p.setCursorPosition(0);
       p.insertAtCursor(u"Привет");
     },
     "Приветa"},
    {"backspace at the start of a line joins it to the line above",
     [](PacketPane& p) {
       p.appendText(u"ab\r\ncd");
       p.setCursorPosition(4);
       QTest::keyClick(&p, Qt::Key_Backspace);
     },
     "abcd"},
    {"delete at the end of a line joins the next one",
     [](PacketPane& p) {
       p.appendText(u"ab\r\ncd");
       p.setCursorPosition(2);
       QTest::keyClick(&p, Qt::Key_Delete);
       QTest::keyClick(&p, Qt::Key_Delete);
     },
     "abd"},
    {"backspace at the very start and delete at the very end do nothing",
     [](PacketPane& p) {
       p.appendText(u"ab");
       p.setCursorPosition(0);
       QTest::keyClick(&p, Qt::Key_Backspace);
       p.setCursorPosition(2);
       QTest::keyClick(&p, Qt::Key_Delete);
     },
     "ab"},
    {"typing replaces the selection across lines",
     [](PacketPane& p) {
       p.appendText(u"abc\r\ndef\r\nghi");
       p.setSelection(2, 7);  // "c", the line end, "de"
       QTest::keyClicks(&p, "Z");
     },
     "abZf\r\nghi"},
    {"clear removes reports and typed text",
     [](PacketPane& p) {
       p.appendText(u"\r\nreport\r\n");
       p.insertAtCursor(u"typed");
       p.clear();
     },
     ""},
    {"a report after clearing",
     [](PacketPane& p) {
       p.appendText(u"\r\nold\r\n");
       p.clear();
       p.appendText(u"\r\nnew");
     },
     "\r\nnew"},
    {"the no-interface message replaces everything",
     [](PacketPane& p) {
       p.appendText(u"\r\nreport\r\n");
       p.insertAtCursor(u"typed");
       p.setText(u"Сетевые интерфейсы не обнаружены.\r\nПродолжение работы программы не возможно.");
     },
     "Сетевые интерфейсы не обнаружены.\r\nПродолжение работы программы не возможно."},
    {"cut and paste",
     [](PacketPane& p) {
       p.appendText(u"one two");
       p.setSelection(0, 4);
       p.cut();
       p.setCursorPosition(3);
       p.paste();
     },
     "twoone "},
};

INSTANTIATE_TEST_SUITE_P(Cases, PaneText, ::testing::ValuesIn(kTextCases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

// ------------------------------------------------------------- the bound

TEST_F(PacketPaneTest, KeepsTheNewestLinesWhenTheBoundIsReached) {
  pane.appendText(NumberedLines(0, 150000));
  pane.setCursorPosition(3);  // inside "line 0", which is about to be dropped
  for (int k = 0; k < 1000; ++k) pane.appendText(NumberedLines(150000 + 95 * k, 95));
  // 245,000 numbered lines and the empty one after the last line end.
  ASSERT_EQ(pane.lineCount(), kMaxLines);
  EXPECT_EQ(pane.lineText(0), QStringLiteral("line 45001"));
  EXPECT_EQ(pane.lineText(kMaxLines - 2), QStringLiteral("line 244999"));
  EXPECT_EQ(pane.lineText(kMaxLines - 1), QString());
  EXPECT_EQ(pane.rowCount(), ExpectedRows());
  const QString text = pane.text();
  EXPECT_EQ(pane.characterCount(), text.size());
  EXPECT_TRUE(text.startsWith(QStringLiteral("line 45001\r\nline 45002\r\n")));
  EXPECT_EQ(pane.cursorPosition(), 0) << "a caret on a dropped line goes to the first line";
  EXPECT_EQ(pane.textRange(12, 22), QStringLiteral("line 45002"));
}

TEST_F(PacketPaneTest, OneLongLineBeyondTheBoundKeepsTheNewest) {
  pane.appendText(NumberedLines(0, kMaxLines + 10));
  EXPECT_EQ(pane.lineCount(), kMaxLines);
  EXPECT_EQ(pane.lineText(0), QStringLiteral("line 11"));
  EXPECT_TRUE(pane.followsEnd());
}

// ------------------------------------------------------------- wrapping

TEST_F(PacketPaneTest, WrapsLongLinesAtThePaneWidthAndAgainOnResize) {
  const int columns = pane.columns();
  ASSERT_GT(columns, 20);
  pane.appendText(QString(columns, 'a') + "\r\n" + QString(columns + 1, 'b') + "\r\n" +
                  QString(3 * columns, 'c') + "\r\n");
  EXPECT_EQ(pane.rowCount(), 1 + 2 + 3 + 1);

  // The first character of the second row of the "b" line sits under the first column.
  const int bStart = columns + 2;
  EXPECT_EQ(pane.characterRect(bStart + columns).left(), pane.characterRect(bStart).left());
  EXPECT_EQ(pane.characterRect(bStart + columns).top(),
            pane.characterRect(bStart).top() + pane.characterRect(bStart).height());

  pane.resize(pane.width() / 2, pane.height());
  ASSERT_LT(pane.columns(), columns);
  EXPECT_EQ(pane.rowCount(), ExpectedRows());
  EXPECT_GT(pane.rowCount(), 7);

  pane.resize(3000, pane.height());
  EXPECT_EQ(pane.rowCount(), 4);
  EXPECT_EQ(pane.text().size(), columns * 5 + 7);  // the text itself never changes
}

TEST_F(PacketPaneTest, ControlAndCyrillicCharactersKeepTheColumns) {
  // The cell after each odd character must hold the same 'Z' as after plain letters.
  pane.appendText(u"AAAZ\r\nA\u0019\u007fZ\r\nAЯЖZ\r\n");
  QApplication::processEvents();
  const QImage image = pane.viewport()->grab().toImage();
  const QRect plain = pane.characterRect(3);
  const QRect control = pane.characterRect(6 + 3);
  const QRect cyrillic = pane.characterRect(12 + 3);
  ASSERT_EQ(plain.left(), control.left());
  ASSERT_EQ(plain.left(), cyrillic.left());
  auto cell = [&](QRect r) { return image.copy(r.adjusted(1, 0, -1, 0)); };
  EXPECT_EQ(cell(control), cell(plain));
  EXPECT_EQ(cell(cyrillic), cell(plain));
  EXPECT_NE(cell(pane.characterRect(6 + 1)), cell(pane.characterRect(6 + 4)))
      << "a control character is drawn, not left blank";
}

// ------------------------------------------------------------- following the end

TEST_F(PacketPaneTest, FollowsTheEndUnlessTheUserHasScrolledAway) {
  QScrollBar* bar = pane.verticalScrollBar();
  for (int i = 0; i < 10; ++i) pane.appendText(NumberedLines(i * 95, 95));
  EXPECT_TRUE(pane.followsEnd());
  EXPECT_EQ(pane.firstVisibleRow(), pane.rowCount() - pane.visibleRows());
  EXPECT_EQ(bar->value(), bar->maximum());

  bar->setValue(100);  // the user scrolls up to read
  EXPECT_FALSE(pane.followsEnd());
  pane.appendText(NumberedLines(950, 95));
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(pane.firstVisibleRow(), 100);

  bar->setValue(bar->maximum());  // and back to the end
  EXPECT_TRUE(pane.followsEnd());
  pane.appendText(NumberedLines(1045, 95));
  EXPECT_EQ(pane.firstVisibleRow(), pane.rowCount() - pane.visibleRows());
}

TEST_F(PacketPaneTest, AViewScrolledAwayKeepsItsLinesWhileTheOldestAreDropped) {
  pane.appendText(NumberedLines(0, kMaxLines));
  QScrollBar* bar = pane.verticalScrollBar();
  bar->setValue(150000);
  const QString topLine = pane.lineText(150000);
  pane.appendText(NumberedLines(kMaxLines, 1000));
  EXPECT_FALSE(pane.followsEnd());
  EXPECT_EQ(pane.lineText(static_cast<int>(pane.firstVisibleRow())), topLine);
}

TEST_F(PacketPaneTest, ResizingWhileFollowingKeepsTheEndInView) {
  pane.appendText(NumberedLines(0, 500, QString(50, '-')));
  pane.resize(200, 200);
  EXPECT_TRUE(pane.followsEnd());
  EXPECT_EQ(pane.firstVisibleRow(), pane.rowCount() - pane.visibleRows());
}

TEST_F(PacketPaneTest, TypingScrollsToTheCaret) {
  pane.appendText(NumberedLines(0, 500));
  pane.verticalScrollBar()->setValue(0);
  QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(&pane, "x");
  EXPECT_TRUE(pane.followsEnd());
}

// Counts the paints of the view and remembers how much text the last one showed.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(PacketPane& pane) : pane_(pane) { pane.viewport()->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      shownCharacters = pane_.characterCount();
    }
    return false;
  }
  int paints = 0;
  int shownCharacters = -1;

 private:
  PacketPane& pane_;
};

// However fast or slow the machine, a flood is painted at most once in each
// repaint interval, not once per report.
TEST_F(PacketPaneTest, AFloodOfReportsIsPaintedNowAndThenAndFinallyWhole) {
  PaintWatch watch(pane);
  constexpr int kReports = 300;
  QElapsedTimer flood;
  flood.start();
  for (int i = 0; i < kReports; ++i) {
    pane.appendText(NumberedLines(i * 95, 95));
    QApplication::processEvents();  // as between two reports of a capture
  }
  const qint64 intervals = flood.elapsed() / PacketPane::kRepaintInterval;
  EXPECT_LE(watch.paints, intervals + 2) << flood.elapsed() << " ms";
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.shownCharacters == pane.characterCount(); }))
      << "the newest report is painted once the flood stops";
}

// ------------------------------------------------------------- selection and copy

TEST_F(PacketPaneTest, SelectsWithTheKeyboardAndCopiesWithLineFeeds) {
  pane.appendText(u"alpha\r\nbeta\r\ngamma");
  pane.setCursorPosition(0);
  for (int i = 0; i < 3; ++i) QTest::keyClick(&pane, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(pane.selectedText(), QStringLiteral("alp"));
  QTest::keyClick(&pane, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(pane.selectedText(), QStringLiteral("alpha\nbet"));
  QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha\nbet"));

  QTest::keyClick(&pane, Qt::Key_Left);  // a plain move ends the selection
  EXPECT_FALSE(pane.hasSelection());

  QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(pane.selectedText(), QStringLiteral("alpha\nbeta\ngamma"));
  pane.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha\nbeta\ngamma"));
}

TEST_F(PacketPaneTest, SelectsWithTheMouse) {
  pane.appendText(u"alpha\r\nbeta\r\ngamma");
  Mouse(QEvent::MouseButtonPress, 2);
  Mouse(QEvent::MouseMove, 9);
  Mouse(QEvent::MouseButtonRelease, 9);
  EXPECT_EQ(pane.selectedText(), QStringLiteral("pha\nbe"));
  Mouse(QEvent::MouseButtonPress, 15, Qt::ShiftModifier);
  Mouse(QEvent::MouseButtonRelease, 15, Qt::ShiftModifier);
  EXPECT_EQ(pane.selectedText(), QStringLiteral("pha\nbeta\nga"));
}

TEST_F(PacketPaneTest, ASelectionSurvivesNewReports) {
  pane.appendText(u"\r\nreport 1\r\n");
  pane.setSelection(2, 8);
  pane.appendText(u"\r\nreport 2\r\n");
  EXPECT_EQ(pane.selectedText(), QStringLiteral("report"));
  EXPECT_EQ(pane.cursorPosition(), 8);
}

TEST_F(PacketPaneTest, ACaretAtTheEndStaysAtTheEnd) {
  pane.appendText(u"\r\nreport 1\r\n");
  QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
  pane.appendText(u"\r\nreport 2");
  EXPECT_EQ(pane.cursorPosition(), pane.characterCount());
}

TEST_F(PacketPaneTest, MovesByRowsThroughWrappedLines) {
  const int columns = pane.columns();
  pane.appendText(QString(2 * columns + 5, 'x') + "\r\nshort");
  pane.setCursorPosition(3);
  QTest::keyClick(&pane, Qt::Key_Down);
  EXPECT_EQ(pane.cursorPosition(), columns + 3);
  QTest::keyClick(&pane, Qt::Key_Down);
  EXPECT_EQ(pane.cursorPosition(), 2 * columns + 3);
  QTest::keyClick(&pane, Qt::Key_Down);
  EXPECT_EQ(pane.cursorPosition(), 2 * columns + 5 + 2 + 3);
}

// ------------------------------------------------------------- accessibility

TEST_F(PacketPaneTest, ScreenReadersReadThePanesText) {
  pane.appendText(u"\r\nreport\r\n  000000 45 00\u0019\r\n");
  pane.insertAtCursor(u"typed");
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&pane);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  EXPECT_TRUE(iface->state().editable);
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), pane.text().size());
  EXPECT_EQ(text->text(0, text->characterCount()), pane.text());
  EXPECT_EQ(iface->text(QAccessible::Value), pane.text());

  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(12, QAccessible::LineBoundary, &start, &end).trimmed(),
            QStringLiteral("000000 45 00\u0019"));
  EXPECT_EQ(pane.textRange(start, end).trimmed(), QStringLiteral("000000 45 00\u0019"));
  EXPECT_EQ(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end).trimmed(),
            QStringLiteral("report"));
  EXPECT_EQ(start, 2);

  text->setSelection(0, 2, 8);
  EXPECT_EQ(pane.selectedText(), QStringLiteral("report"));
  EXPECT_EQ(text->selectionCount(), 1);
  EXPECT_EQ(text->cursorPosition(), 8);
  iface->editableTextInterface()->insertText(0, QStringLiteral("A"));
  EXPECT_EQ(text->text(0, 3), QStringLiteral("A\r\n"));
}

// ------------------------------------------------------------- the interface

TEST(PacketTextPane, IsTheRichEdit1ChildOfItsParent) {
  QWidget parent;
  TextPane* pane = CreateTextPane(&parent);
  EXPECT_EQ(pane->widget()->parent(), &parent);
  EXPECT_EQ(pane->widget()->objectName(), QStringLiteral("RichEdit1"));
  pane->appendText(QStringLiteral("\r\nreport"));
  EXPECT_EQ(pane->text(), QStringLiteral("\r\nreport"));
  EXPECT_NE(qobject_cast<QAbstractScrollArea*>(pane->widget()), nullptr);
}

TEST(PacketTextPane, GoesWithItsParent) {
  auto parent = std::make_unique<QWidget>();
  QPointer<QWidget> pane = CreateTextPane(parent.get())->widget();
  parent.reset();
  EXPECT_TRUE(pane.isNull());
}

}  // namespace
}  // namespace tarvelin
