// SPDX-License-Identifier: GPL-2.0-or-later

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
// taking no room) until asked for.
//
// Typing moves to the first match at or after the view, or, while the pane
// follows the end, to the newest match: the search then goes up the pane, as
// in a log. Enter or F3 goes on in the search's direction, Shift+Enter or
// Shift+F3 the other way, wrapping around; ▲ and ▼ go up and down. The match
// is selected in the pane and every match in view is highlighted; the bar
// shows "3 из 120", or "Всего: 120" while no match is the current one. While
// the pane fills, the count follows it a few times a second. F3 with the bar
// closed repeats the last search. Esc anywhere in the bar or × closes it and
// gives the focus back to the pane, the caret at the match's start.
class PaneFindBar : public QWidget {
  Q_OBJECT

 public:
  explicit PaneFindBar(PacketPane* pane, QWidget* parent = nullptr);
  ~PaneFindBar() override;

  void open();   // shows the bar with the focus in its edit box
  void close();  // hides it; the pane has the focus again
  // Enter and F3: on in the search's direction; opens the bar first when it
  // is closed, and only opens it when there has been no search.
  void findNext();
  void findPrevious();  // Shift+Enter and Shift+F3: the other way
  void findUp();        // ▲: the match above
  void findDown();      // ▼: the match below

  QLineEdit* edit() const { return edit_; }
  QCheckBox* caseSensitive() const { return case_; }
  QLabel* result() const { return result_; }
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }
  QToolButton* closeButton() const { return close_; }
  const PaneSearch& search() const { return search_; }

  // How often, at most, the count follows a pane that is filling.
  static constexpr int kRefreshInterval = 250;  // milliseconds
  // Lines shown above a match whose report's first lines are farther up.
  static constexpr int kContextLines = 3;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void reveal(bool focusEdit);  // shows the bar and searches the pane anew
  void queryChanged();
  // Where a search starts: going down, the first match at or after `from`,
  // or after the top of the view when `from` is null; going up, the last at
  // or before `from`, or the newest. Wraps around; -1 when nothing is found.
  int firstIndex(const PanePosition* from) const;
  void step(bool down);  // to the next match below or above
  // The match nearest the caret, or the view when the caret is out of it,
  // going down or up; the nearest the other way when there is none.
  int nearest(bool down) const;
  void refresh();  // brings the matches up to date with the pane
  void paneChanged();
  void paneCleared();
  void paneSelectionMoved();
  void select(int index);
  // Gives the pane back: the caret at the start of the match it has
  // selected, nothing selected, the view no longer held.
  void letGo();
  int currentIndex() const;  // of the match the pane is on, or -1
  bool inView(const PaneMatch& match) const;
  void showResult();

  PacketPane* pane_;
  QLineEdit* edit_;
  QCheckBox* case_;
  QLabel* result_;
  QToolButton* up_;
  QToolButton* down_;
  QToolButton* close_;
  PaneSearch search_;
  QBasicTimer refresh_;
  // The match the bar selected last. The pane is on it while its selection
  // is that match, or, with nothing selected, its caret is at its start.
  PaneMatch last_;
  bool hasLast_ = false;
  bool holding_ = false;  // the pane's view is held at the match
  bool upward_ = false;   // the search goes up the pane
};

}  // namespace tarvelin
