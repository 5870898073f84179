// The pane's text without a window.
#include "gui/packet_pane/pane_text.h"

#include <gtest/gtest.h>

#include <QString>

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

}  // namespace
}  // namespace tarvelin
