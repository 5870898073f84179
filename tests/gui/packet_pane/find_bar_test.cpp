// The find bar of the packet pane, on its own and in the main window.
#include "gui/packet_pane/find_bar.h"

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

// A pane with the find bar above it, as in the main window.
class FindBarTest : public ::testing::Test {
 protected:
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

INSTANTIATE_TEST_SUITE_P(Keys, FindBarWalk, ::testing::ValuesIn(kWalkCases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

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
  EXPECT_TRUE(found.endsWith(QStringLiteral(" из 3")) || found.endsWith(QStringLiteral(" из 6")))
      << found.toStdString();
  bar->edit()->setText(QStringLiteral("udp"));
  EXPECT_EQ(Result(), found) << "the case is not heeded by default";
  bar->caseSensitive()->setChecked(true);
  EXPECT_EQ(Result(), QStringLiteral("Не найдено"));
  EXPECT_FALSE(pane->hasSelection());
}

TEST_F(FindBarTest, TheMatchIsSelectedForCopyingAndEveryMatchInViewIsMarked) {
  Fill(3);
  Find(QString::fromLatin1(kAcrossLines));
  QTest::keyClick(bar->edit(), Qt::Key_Escape);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(pane->hasFocus() || !QApplication::focusWidget());
  QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(QStringLiteral("00 01"))) << copied.toStdString();
  EXPECT_TRUE(copied.contains(u'\n'));

  host.resize(800, 700);
  pane->verticalScrollBar()->setValue(0);
  bar->open();
  QApplication::processEvents();
  const QImage image = pane->viewport()->grab().toImage();
  int marked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(255, 222, 110)) ++marked;
  EXPECT_GT(marked, 0) << "the matches that are not selected are highlighted";
}

TEST_F(FindBarTest, TheViewStopsFollowingWhileTheBarHoldsAMatch) {
  Fill(40);
  ASSERT_TRUE(pane->followsEnd());
  Find(QString::fromLatin1(kAcrossLines));
  EXPECT_FALSE(pane->followsEnd());
  QTest::keyClick(bar->edit(), Qt::Key_F3);  // the first report
  const std::int64_t top = pane->firstVisibleRow();
  Fill(5);
  EXPECT_EQ(pane->firstVisibleRow(), top) << "reports arriving leave the view alone";
  bar->close();
  EXPECT_FALSE(pane->followsEnd()) << "closed away from the end, the view stays";

  Find(QString::fromLatin1(kAcrossLines));
  QTest::keyClick(bar->edit(), Qt::Key_F3, Qt::ShiftModifier);  // the last report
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
  const int first = current();
  ASSERT_GE(first, 1);
  QTest::keyClick(f.FindBar->edit(), Qt::Key_F3);
  EXPECT_EQ(current(), first % 4 + 1);
  QTest::keyClick(pane, Qt::Key_F3);  // F3 works from the pane too
  EXPECT_EQ(current(), (first + 1) % 4 + 1);
  EXPECT_TRUE(f.RichEdit1->widget()->isVisible());
  f.FindBar->edit()->setFocus();
  QTest::keyClick(f.FindBar->edit(), Qt::Key_Escape);
  EXPECT_TRUE(f.FindBar->isHidden());
  EXPECT_TRUE(pane->hasFocus());
  f.BitBtn6->click();
}

}  // namespace
}  // namespace tarvelin
