#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include "gui/packet_pane/text_pane.h"

namespace tarvelin {

// The lines of the packet pane, oldest first, in a ring that grows up to the
// pane's bound. Each line keeps where it starts among the pane's display rows
// and characters, counted from the first line the pane ever held, so dropping
// the oldest lines touches nothing else.
struct PaneLine {
  QString text;
  std::int64_t row = 0;     // its first display row
  std::int64_t offset = 0;  // of its first character in the CR LF text
};

class LineRing {
 public:
  int size() const { return size_; }
  PaneLine& operator[](int i) { return buf_[(head_ + i) & mask_]; }
  const PaneLine& operator[](int i) const { return buf_[(head_ + i) & mask_]; }
  PaneLine& back() { return (*this)[size_ - 1]; }
  const PaneLine& back() const { return (*this)[size_ - 1]; }
  void pushBack(PaneLine line);
  void popFront();
  // Opens `count` empty slots before index `at`, moving the lines after them.
  void insertSlots(int at, int count);
  // Removes the lines [at, at + count), moving the lines after them.
  void erase(int at, int count);
  void clear();  // also gives the memory back

 private:
  void grow(int needed);

  std::vector<PaneLine> buf_;  // capacity is a power of two
  std::size_t mask_ = 0;
  int head_ = 0;
  int size_ = 0;
};

// The packet pane: a plain multi-line text box built for a flood of reports.
// Lines are held in a ring bounded at TextPane::kMaxLines; the font is fixed
// pitch, so long lines wrap at a whole number of columns and only the rows in
// view are laid out and painted. The user may type into it, select with mouse
// and keyboard, and copy. The view follows the end after each append unless
// the user has scrolled away from it.
class PacketPane : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // A place in the text: a line, numbered from the first line the pane ever
  // held, and a column in it (0 to the line's length).
  struct Position {
    std::int64_t line = 0;
    int column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
  };

  explicit PacketPane(QWidget* parent = nullptr);
  ~PacketPane() override;

  // Appends `text` (CR LF, LF or CR line ends) at the very end, drops the
  // oldest lines past the bound and follows the end unless the user has
  // scrolled away.
  void appendText(QStringView text);
  void clear();
  void setText(QStringView text);
  QString text() const;  // lines joined with CR LF

  int lineCount() const { return lines_.size(); }
  QString lineText(int index) const { return lines_[index].text; }
  int columns() const { return columns_; }  // characters per display row
  std::int64_t rowCount() const;            // display rows of all lines
  std::int64_t firstVisibleRow() const;     // row at the top of the view
  int visibleRows() const;                  // whole rows the view shows
  bool followsEnd() const { return follow_; }

  // Caret and selection, as character offsets in text() (a line end counts 2).
  int characterCount() const;
  int cursorPosition() const;
  void setCursorPosition(int offset, bool keepAnchor = false);
  int anchorPosition() const;
  void setSelection(int anchor, int cursor);
  bool hasSelection() const { return caret_ != anchor_; }
  QString selectedText() const;                 // lines joined with LF
  QString textRange(int start, int end) const;  // CR LF, offsets clamped
  int lineStart(int offset) const;              // offset where the line holding `offset` begins
  int lineEnd(int offset) const;                // and where it ends, before its line end
  void replaceRange(int start, int end, QStringView text);
  void selectAll();
  void copy() const;  // the selection to the clipboard as plain text
  void cut();
  void paste();
  // Types `text` at the caret as the user would, replacing the selection.
  void insertAtCursor(QStringView text);

  // Geometry, in viewport coordinates.
  QRect characterRect(int offset) const;
  int offsetAt(const QPoint& point) const;
  void scrollToOffset(int offset);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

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

 private:
  // Index in lines_ of a line number, and back.
  int indexOf(std::int64_t line) const { return int(line - firstLine_); }
  Position clampPosition(Position p) const;
  Position positionAt(int offset) const;
  int offsetOf(Position p) const;
  Position endPosition() const;
  QString joinedRange(Position from, Position to, QStringView lineEnd) const;
  int rowsFor(qsizetype length) const;
  std::int64_t firstRow() const { return lines_[0].row; }
  std::int64_t endRow() const { return lines_.back().row + rowsFor(lines_.back().text.size()); }
  int lineAtRow(std::int64_t row) const;  // index of the line that holds `row`
  std::int64_t rowOf(Position p) const;
  Position positionAtPoint(const QPoint& point) const;

  // Replaces [from, to) with `text`; returns where the new text ends. Moves
  // the caret and anchor as the text around them moves.
  Position replace(Position from, Position to, QStringView text);
  // Sets row and char_ of the lines from index `from` on.
  void renumberFrom(int from);
  void dropOldest();
  void relayout();       // columns changed: every line's rows
  void updateMetrics();  // font changed
  void updateScrollBar();
  void scrollToEnd();
  void setTopRow(std::int64_t row);
  void repaintSoon();  // at most one repaint per kRepaintInterval while reports flood in
  void ensureCaretVisible();
  void moveCaret(Position p, bool keepAnchor);
  void deleteSelection();
  void restartBlink();
  void notifyInserted(Position from, Position to);
  void notifyCaret();

  void drawCells(QPainter& painter, qreal x, int baseline, int top, QStringView cells) const;

  LineRing lines_;
  std::int64_t firstLine_ = 0;  // number of lines_[0]
  Position caret_;
  Position anchor_;

  int columns_ = 80;
  qreal cellWidth_ = 8;
  int lineHeight_ = 16;
  int ascent_ = 12;
  static constexpr int kMargin = 3;

  std::int64_t topRow_ = 0;  // first row in view, in the same count as PaneLine::row
  bool follow_ = true;       // scroll to the end after each append
  bool syncingScrollBar_ = false;
  bool dragging_ = false;
  bool appending_ = false;
  static constexpr int kRepaintInterval = 16;  // milliseconds
  QElapsedTimer lastPaint_;
  QBasicTimer repaint_;
  bool caretOn_ = true;
  QBasicTimer blink_;

  QRawFont rawFont_;  // the font's glyphs, drawn without text shaping
  std::array<quint32, 128> asciiGlyphs_{};
  mutable QList<quint32> glyphs_;  // of the row being painted
  mutable QList<QPointF> positions_;
};

// The packet pane behind the TextPane interface, a child of `parent`.
std::unique_ptr<TextPane> CreatePacketPane(QWidget* parent);

}  // namespace tarvelin
