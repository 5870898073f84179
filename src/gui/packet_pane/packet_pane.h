// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include "gui/packet_pane/pane_search.h"
#include "gui/packet_pane/pane_text.h"
#include "gui/packet_pane/text_pane.h"

class QAccessibleEvent;
class QAction;
class QContextMenuEvent;
class QMenu;

namespace tarvelin {

// The packet pane: a plain multi-line text box built for a flood of reports.
// Its text (a PaneText) is bounded at TextPane::kMaxLines lines; the font is
// fixed pitch, so long lines wrap at a whole number of columns and only the
// rows in view are laid out and painted. The user may type into it, select
// with mouse and keyboard, and copy. The view follows the end after each
// append unless the user has scrolled away from it. Its Qt parent owns it.
class PacketPane : public QAbstractScrollArea, public TextPane {
  Q_OBJECT

 public:
  // While reports flood in, the view is painted at most once in this many
  // milliseconds.
  static constexpr int kRepaintInterval = 16;

  using Position = PanePosition;

  explicit PacketPane(QWidget* parent = nullptr);
  ~PacketPane() override;

  // Appends `text` (CR LF, LF or CR line ends) at the very end, drops the
  // oldest lines past the bound and follows the end unless the user has
  // scrolled away.
  void appendText(QStringView text);
  void clear() override;
  void setText(QStringView text);
  QString text() const override { return text_.text(); }  // lines joined with CR LF
  QWidget* widget() override { return this; }
  void appendText(const QString& text) override { appendText(QStringView(text)); }
  // As appendText(), the text in UTF-8 parts, decoded straight into the lines.
  void appendUtf8(std::initializer_list<std::string_view> parts) override;
  void setText(const QString& text) override { setText(QStringView(text)); }
  const PaneText& model() const { return text_; }
  std::int64_t firstLineNumber() const override { return text_.firstLine(); }
  std::int64_t lastLineNumber() const override { return text_.lastLine(); }

  int lineCount() const { return text_.lineCount(); }
  QString lineText(int index) const { return text_.lineText(index); }
  int columns() const { return text_.columns(); }  // characters per display row
  std::int64_t rowCount() const;                   // display rows of all lines
  std::int64_t firstVisibleRow() const;            // row at the top of the view
  int visibleRows() const;                         // whole rows the view shows
  bool followsEnd() const { return follow_; }

  // Caret and selection, as character offsets in text() (a line end counts 2).
  int characterCount() const { return text_.characterCount(); }
  int cursorPosition() const { return text_.offsetOf(text_.caret()); }
  void setCursorPosition(int offset, bool keepAnchor = false);
  int anchorPosition() const { return text_.offsetOf(text_.anchor()); }
  void setSelection(int anchor, int cursor);
  bool hasSelection() const { return text_.hasSelection(); }
  QString selectedText() const { return text_.selectedText(); }  // lines joined with LF
  QString textRange(int start, int end) const { return text_.textRange(start, end); }
  int lineStart(int offset) const { return text_.lineStart(offset); }
  int lineEnd(int offset) const { return text_.lineEnd(offset); }
  void replaceRange(int start, int end, QStringView text);
  void selectAll();
  // The selection to the clipboard as plain text; a byte match selected by
  // selectMatch() as its bytes alone.
  void copy() const;
  void cut();
  void paste();
  // Types `text` at the caret as the user would, replacing the selection.
  void insertAtCursor(QStringView text);

  // Geometry, in viewport coordinates.
  QRect characterRect(int offset) const;
  int offsetAt(const QPoint& point) const;
  void scrollToOffset(int offset);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Finding text.
  std::int64_t firstVisibleLine() const;  // number of the line at the top of the view
  std::int64_t lastVisibleLine() const;   // and of the line at its bottom
  // Whether the rows from `from` to `to` are all in view.
  bool isInView(Position from, Position to) const;
  // The lowest line number changed since the last call (PaneText's).
  std::int64_t takeFirstChangedLine() { return text_.takeFirstChangedLine(); }
  // Highlights the matches of `search` in view; nullptr ends it.
  void setSearch(const PaneSearch* search);
  // Selects `match`. When it is not wholly in view, scrolls so that it shows
  // with the lines from `contextLine` above it, as far as the view allows.
  // While the selection is a byte match, only its bytes are shown selected
  // and copied.
  void selectMatch(const PaneMatch& match, std::int64_t contextLine);
  // While held, the view does not follow the end, as when the user has
  // scrolled away; let go, it follows again if it shows the end.
  void holdView(bool hold);
  // Lets go of the view and follows the end from now on.
  void followEnd();

  // The context menu: Копировать, Выделить всё, Найти…, Найти далее, then
  // the actions added with addContextAction(), in the order added. The
  // caller owns the menu.
  QMenu* createContextMenu();
  // Adds `action` (which stays its owner's) to the end of the context menu.
  void addContextAction(QAction* action) override;
  // `handler` runs on each changed().
  void setChangeHandler(std::function<void()> handler) override;

 signals:
  void changed();            // the text changed
  void cleared();            // all of it went, by clear() or setText()
  void selectionMoved();     // the caret or the selection may have moved
  void findRequested();      // "Найти…" in the context menu
  void findNextRequested();  // "Найти далее" in the context menu

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // Keys (pane_keys.cpp).
  bool isPaneKey(const QKeyEvent* key) const;  // taken before the window's shortcuts
  bool moveByKey(const QKeyEvent* key);
  bool editByKey(const QKeyEvent* key);

  Position positionAtPoint(const QPoint& point) const;
  void afterEdit();      // the bound may have dropped lines: keep the view on the text
  void afterAppend();    // and follow the end, or keep the view where it is
  void relayout();       // columns changed: every line's rows
  void updateMetrics();  // font changed
  void updateScrollBar();
  void scrollToEnd();
  void setTopRow(std::int64_t row);
  void repaintSoon();  // at most one repaint per kRepaintInterval while reports flood in
  void ensureCaretVisible();
  void moveCaret(Position p, bool keepAnchor);
  void caretMoved(Position old, bool hadSelection);
  void deleteSelection();
  void restartBlink();
  void notifyCaret();
  void announce(QAccessibleEvent* event) const;

  void drawCells(QPainter& painter, qreal x, int baseline, int top, QStringView cells) const;
  // The byte match that is the selection, or nullptr.
  const PaneMatch* selectedBytes() const;

  PaneText text_;

  qreal cellWidth_ = 8;
  int lineHeight_ = 16;
  int ascent_ = 12;
  static constexpr int kMargin = 3;

  std::int64_t topRow_ = 0;  // first row in view, in the same count as PaneText's rows
  bool follow_ = true;       // scroll to the end after each append
  bool hold_ = false;        // see holdView()
  const PaneSearch* search_ = nullptr;
  std::optional<PaneMatch> selectedMatch_;  // the last match selected
  QList<QPointer<QAction>> contextActions_;
  QMetaObject::Connection changeHandler_;
  bool syncingScrollBar_ = false;
  bool dragging_ = false;
  bool appending_ = false;
  QElapsedTimer lastPaint_;
  QBasicTimer repaint_;
  bool caretOn_ = true;
  QBasicTimer blink_;

  QRawFont rawFont_;  // the font's glyphs, drawn without text shaping
  std::array<quint32, 128> asciiGlyphs_{};
  mutable QList<quint32> glyphs_;  // of the row being painted
  mutable QList<QPointF> positions_;
};

}  // namespace tarvelin
