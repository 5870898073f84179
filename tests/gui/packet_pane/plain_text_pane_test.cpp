// SPDX-License-Identifier: GPL-2.0-or-later
// The plain packet pane: appending at the end, line ends, and its bound.
#include "support/plain_text_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "gui/packet_pane/packet_pane.h"

namespace tarvelin {
namespace {

TEST(PlainTextPane, AppendsAtTheEndWithCrLfLineEnds) {
  QWidget parent;
  auto pane = CreateTextPane(&parent);
  EXPECT_EQ(pane->widget()->objectName(), QStringLiteral("RichEdit1"));
  EXPECT_EQ(pane->widget()->parentWidget(), &parent);
  pane->appendText(QStringLiteral("\r\nfirst\r\n"));
  pane->appendText(QStringLiteral("\r\nsecond\r\n"));
  EXPECT_EQ(pane->text(), QStringLiteral("\r\nfirst\r\n\r\nsecond\r\n"));
  pane->setText(QStringLiteral("a\r\nb"));
  EXPECT_EQ(pane->text(), QStringLiteral("a\r\nb"));
  pane->clear();
  EXPECT_EQ(pane->text(), QString());
}

TEST(PlainTextPane, KeepsWhatTheUserTypedWhereverTheCaretIs) {
  QWidget parent;
  PlainTextPane pane(&parent);
  QPlainTextEdit* edit = pane.edit();
  EXPECT_FALSE(edit->isReadOnly());
  edit->setFocus();
  edit->insertPlainText(QStringLiteral("typed"));
  QTextCursor caret = edit->textCursor();
  caret.movePosition(QTextCursor::Start);
  edit->setTextCursor(caret);  // caret at the start: a report still goes to the end
  pane.appendText(QStringLiteral("\r\nreport"));
  EXPECT_EQ(pane.text(), QStringLiteral("typed\r\nreport"));
}

TEST(PlainTextPane, FollowsTheEnd) {
  QWidget parent;
  parent.resize(400, 200);
  PlainTextPane pane(&parent);
  pane.widget()->resize(400, 200);
  parent.show();
  for (int i = 0; i < 200; ++i) pane.appendText(QStringLiteral("\r\nline %1").arg(i));
  QApplication::processEvents();
  QScrollBar* bar = pane.edit()->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(PlainTextPane, KeepsTheNewestLinesWithinTheBound) {
  QWidget parent;
  PlainTextPane pane(&parent);
  // 8 reports of 30,000 lines: 240,001 lines in all, the oldest are dropped.
  for (int r = 0; r < 8; ++r) {
    QString report;
    for (int i = 0; i < 30000; ++i) report += QStringLiteral("\r\nr%1 l%2").arg(r).arg(i);
    pane.appendText(report);
  }
  const QString text = pane.text();
  EXPECT_EQ(text.count(QStringLiteral("\r\n")) + 1, TextPane::kMaxLines);
  EXPECT_TRUE(text.endsWith(QStringLiteral("r7 l29999")));
  EXPECT_FALSE(text.contains(QStringLiteral("r0 l")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("r1 l")));
}

}  // namespace
}  // namespace tarvelin
