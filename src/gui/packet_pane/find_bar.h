#pragma once

#include <QBasicTimer>
#include <QWidget>

#include "gui/packet_pane/pane_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tarvelin {

class PacketPane;

// The find bar of the packet pane, shown directly above it and hidden (and
// taking no room) until asked for. Typing moves to the first match at or
// after the view; Enter or F3 goes to the next match, Shift+Enter or
// Shift+F3 to the previous, wrapping around; the match is selected in the
// pane and every match in view is highlighted. While the pane fills, the
// count follows it a few times a second. Esc or × closes the bar and gives
// the focus back to the pane.
class PaneFindBar : public QWidget {
  Q_OBJECT

 public:
  explicit PaneFindBar(PacketPane* pane, QWidget* parent = nullptr);
  ~PaneFindBar() override;

  void open();   // shows the bar with the focus in its edit box
  void close();  // hides it; the pane has the focus again
  void findNext();
  void findPrevious();

  QLineEdit* edit() const { return edit_; }
  QCheckBox* caseSensitive() const { return case_; }
  QLabel* result() const { return result_; }
  QToolButton* closeButton() const { return close_; }
  const PaneSearch& search() const { return search_; }

  // How often, at most, the count follows a pane that is filling.
  static constexpr int kRefreshInterval = 250;  // milliseconds

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void queryChanged();
  void refresh();  // brings the matches up to date with the pane
  void paneChanged();
  void select(int index);
  int currentIndex() const;  // of the match the pane has selected, or -1
  void showResult();

  PacketPane* pane_;
  QLineEdit* edit_;
  QCheckBox* case_;
  QLabel* result_;
  QToolButton* close_;
  PaneSearch search_;
  QBasicTimer refresh_;
  bool selected_ = false;  // the pane's selection is a match the bar chose
};

}  // namespace tarvelin
