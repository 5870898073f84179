#include "gui/packet_pane/packet_pane.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <utility>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>

#include "gui/packet_pane/packet_pane_accessible.h"

namespace tarvelin {

// ---------------------------------------------------------------- LineRing

void LineRing::grow(int needed) {
  if (static_cast<std::size_t>(needed) <= buf_.size()) return;
  std::size_t capacity = std::bit_ceil(static_cast<std::size_t>(std::max(needed, 64)));
  std::vector<PaneLine> bigger(capacity);
  for (int i = 0; i < size_; ++i) bigger[i] = std::move((*this)[i]);
  buf_.swap(bigger);
  mask_ = capacity - 1;
  head_ = 0;
}

void LineRing::pushBack(PaneLine line) {
  grow(size_ + 1);
  buf_[(head_ + size_) & mask_] = std::move(line);
  ++size_;
}

void LineRing::popFront() {
  buf_[head_] = PaneLine{};
  head_ = static_cast<int>((head_ + 1) & mask_);
  --size_;
}

void LineRing::insertSlots(int at, int count) {
  if (count <= 0) return;
  grow(size_ + count);
  size_ += count;
  for (int i = size_ - 1; i >= at + count; --i) (*this)[i] = std::move((*this)[i - count]);
  for (int i = at; i < at + count; ++i) (*this)[i] = PaneLine{};
}

void LineRing::erase(int at, int count) {
  if (count <= 0) return;
  if (at == 0) {
    for (int i = 0; i < count; ++i) popFront();
    return;
  }
  for (int i = at; i + count < size_; ++i) (*this)[i] = std::move((*this)[i + count]);
  for (int i = size_ - count; i < size_; ++i) (*this)[i] = PaneLine{};
  size_ -= count;
}

void LineRing::clear() {
  std::vector<PaneLine>().swap(buf_);
  mask_ = 0;
  head_ = 0;
  size_ = 0;
}

// ---------------------------------------------------------------- PacketPane

namespace {

bool IsLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

// Characters drawn as a box: they have no glyph of their own in a fixed-pitch
// font and would otherwise shift the columns of the dump.
bool IsControl(QChar c) { return c.unicode() < 32 || c.unicode() == 127; }

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Splits `text` at CR LF, LF and CR; there is always at least one piece.
std::vector<QStringView> SplitLines(QStringView text) {
  std::vector<QStringView> pieces;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (!IsLineBreak(c)) continue;
    pieces.push_back(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  pieces.push_back(text.mid(start));
  return pieces;
}

}  // namespace

PacketPane::PacketPane(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallPacketPaneAccessibility();
  lines_.pushBack(PaneLine{});
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  setFont(PaneFont());
  updateMetrics();
}

PacketPane::~PacketPane() = default;

// ------------------------------------------------ geometry of lines and rows

int PacketPane::rowsFor(qsizetype length) const {
  if (length <= columns_) return 1;
  return static_cast<int>((length + columns_ - 1) / columns_);
}

std::int64_t PacketPane::rowCount() const { return endRow() - firstRow(); }

std::int64_t PacketPane::firstVisibleRow() const { return topRow_ - firstRow(); }

int PacketPane::visibleRows() const { return std::max(1, viewport()->height() / lineHeight_); }

int PacketPane::lineAtRow(std::int64_t row) const {
  int lo = 0, hi = lines_.size() - 1;
  while (lo < hi) {
    int mid = lo + (hi - lo + 1) / 2;
    if (lines_[mid].row <= row)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

std::int64_t PacketPane::rowOf(Position p) const {
  const PaneLine& line = lines_[indexOf(p.line)];
  return line.row + std::min(p.column / columns_, rowsFor(line.text.size()) - 1);
}

void PacketPane::renumberFrom(int from) {
  for (int i = std::max(from, 1); i < lines_.size(); ++i) {
    const PaneLine& prev = lines_[i - 1];
    lines_[i].row = prev.row + rowsFor(prev.text.size());
    lines_[i].offset = prev.offset + prev.text.size() + 2;
  }
}

// ------------------------------------------------ positions and offsets

PacketPane::Position PacketPane::endPosition() const {
  return {firstLine_ + lines_.size() - 1, static_cast<int>(lines_.back().text.size())};
}

PacketPane::Position PacketPane::clampPosition(Position p) const {
  if (p.line < firstLine_) return {firstLine_, 0};
  if (p.line > endPosition().line) return endPosition();
  p.column = std::clamp(p.column, 0, static_cast<int>(lines_[indexOf(p.line)].text.size()));
  return p;
}

int PacketPane::characterCount() const {
  return static_cast<int>(lines_.back().offset + lines_.back().text.size() - lines_[0].offset);
}

int PacketPane::offsetOf(Position p) const {
  p = clampPosition(p);
  return static_cast<int>(lines_[indexOf(p.line)].offset - lines_[0].offset + p.column);
}

PacketPane::Position PacketPane::positionAt(int offset) const {
  std::int64_t target = lines_[0].offset + std::clamp(offset, 0, characterCount());
  int lo = 0, hi = lines_.size() - 1;
  while (lo < hi) {
    int mid = lo + (hi - lo + 1) / 2;
    if (lines_[mid].offset <= target)
      lo = mid;
    else
      hi = mid - 1;
  }
  const PaneLine& line = lines_[lo];
  int column = static_cast<int>(std::min<std::int64_t>(target - line.offset, line.text.size()));
  return {firstLine_ + lo, column};
}

int PacketPane::lineStart(int offset) const { return offsetOf({positionAt(offset).line, 0}); }

int PacketPane::lineEnd(int offset) const {
  const Position p = positionAt(offset);
  return offsetOf({p.line, static_cast<int>(lines_[indexOf(p.line)].text.size())});
}

int PacketPane::cursorPosition() const { return offsetOf(caret_); }

int PacketPane::anchorPosition() const { return offsetOf(anchor_); }

void PacketPane::setCursorPosition(int offset, bool keepAnchor) {
  moveCaret(positionAt(offset), keepAnchor);
}

void PacketPane::setSelection(int anchor, int cursor) {
  anchor_ = positionAt(anchor);
  moveCaret(positionAt(cursor), true);
}

// ------------------------------------------------ text

QString PacketPane::text() const {
  QString out;
  out.reserve(characterCount());
  for (int i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += QLatin1String("\r\n");
    out += lines_[i].text;
  }
  return out;
}

QString PacketPane::textRange(int start, int end) const {
  return joinedRange(positionAt(std::min(start, end)), positionAt(std::max(start, end)), u"\r\n");
}

QString PacketPane::joinedRange(Position from, Position to, QStringView lineEnd) const {
  QString out;
  out.reserve(offsetOf(to) - offsetOf(from));
  for (std::int64_t l = from.line; l <= to.line; ++l) {
    const QString& line = lines_[indexOf(l)].text;
    const int a = l == from.line ? from.column : 0;
    const int b = l == to.line ? to.column : static_cast<int>(line.size());
    out += QStringView(line).mid(a, b - a);
    if (l != to.line) out += lineEnd;
  }
  return out;
}

QString PacketPane::selectedText() const {
  return joinedRange(std::min(caret_, anchor_), std::max(caret_, anchor_), u"\n");
}

PacketPane::Position PacketPane::replace(Position from, Position to, QStringView text) {
  from = clampPosition(from);
  to = clampPosition(to);
  if (to < from) std::swap(from, to);
  const bool announce = PaneChangesAnnounced();
  QString removed;
  int fromOffset = 0;
  if (announce) {
    fromOffset = offsetOf(from);
    removed = textRange(fromOffset, offsetOf(to));
  }

  std::vector<QStringView> pieces = SplitLines(text);
  const int count = static_cast<int>(pieces.size());
  const int first = indexOf(from.line);
  const int last = indexOf(to.line);
  QString suffix = lines_[last].text.mid(to.column);
  const int oldCount = last - first + 1;
  if (count > oldCount)
    lines_.insertSlots(first + 1, count - oldCount);
  else if (count < oldCount)
    lines_.erase(first + 1, oldCount - count);

  QString& head = lines_[first].text;
  head.truncate(from.column);
  head += pieces[0];
  for (int i = 1; i < count; ++i) lines_[first + i].text = pieces[i].toString();
  Position end{from.line + count - 1, static_cast<int>(lines_[first + count - 1].text.size())};
  if (!suffix.isEmpty()) lines_[first + count - 1].text += suffix;
  renumberFrom(first + 1);

  // Text after the change moves with it; a place inside the removed text
  // goes to where the change begins.
  const std::int64_t lineShift = (count - 1) - (to.line - from.line);
  auto follow = [&](Position& p) {
    if (p < from) return;
    if (p < to) {
      p = from;
    } else if (p.line == to.line) {
      p = {end.line, end.column + (p.column - to.column)};
    } else {
      p.line += lineShift;
    }
  };
  follow(caret_);
  follow(anchor_);

  if (announce) {
    QString inserted = textRange(fromOffset, offsetOf(end));
    if (!removed.isEmpty() && !inserted.isEmpty()) {
      QAccessibleTextUpdateEvent ev(this, fromOffset, removed, inserted);
      AnnouncePaneChange(&ev);
    } else if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent ev(this, fromOffset, removed);
      AnnouncePaneChange(&ev);
    } else if (!inserted.isEmpty()) {
      QAccessibleTextInsertEvent ev(this, fromOffset, inserted);
      AnnouncePaneChange(&ev);
    }
  }
  return end;
}

void PacketPane::dropOldest() {
  const int excess = lines_.size() - TextPane::kMaxLines;
  if (excess <= 0) return;
  QString removed;
  const bool announce = PaneChangesAnnounced();
  if (announce) removed = textRange(0, static_cast<int>(lines_[excess].offset - lines_[0].offset));
  lines_.erase(0, excess);
  firstLine_ += excess;
  caret_ = clampPosition(caret_);
  anchor_ = clampPosition(anchor_);
  topRow_ = std::max(topRow_, firstRow());
  if (announce) {
    QAccessibleTextRemoveEvent ev(this, 0, removed);
    AnnouncePaneChange(&ev);
  }
}

void PacketPane::appendText(QStringView text) {
  Position end = endPosition();
  replace(end, end, text);
  dropOldest();
  appending_ = true;
  if (follow_)
    scrollToEnd();
  else
    setTopRow(topRow_);
  appending_ = false;
}

void PacketPane::repaintSoon() {
  if (repaint_.isActive()) return;
  const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : kRepaintInterval;
  if (since >= kRepaintInterval)
    viewport()->update();
  else
    repaint_.start(static_cast<int>(kRepaintInterval - since), this);
}

void PacketPane::setText(QStringView text) {
  clear();
  replace({firstLine_, 0}, {firstLine_, 0}, text);
  caret_ = anchor_ = {firstLine_, 0};
  dropOldest();
  setTopRow(firstRow());
  notifyCaret();
}

void PacketPane::clear() {
  if (PaneChangesAnnounced() && characterCount() > 0) {
    QAccessibleTextRemoveEvent ev(this, 0, text());
    AnnouncePaneChange(&ev);
  }
  // Numbering goes on after the lines that were dropped, so positions held
  // elsewhere never meet a reused number.
  std::int64_t row = endRow();
  std::int64_t offset = lines_.back().offset + lines_.back().text.size() + 2;
  firstLine_ += lines_.size();
  lines_.clear();
  lines_.pushBack(PaneLine{QString(), row, offset});
  caret_ = anchor_ = {firstLine_, 0};
  topRow_ = row;
  follow_ = true;
  updateScrollBar();
  viewport()->update();
}

void PacketPane::insertAtCursor(QStringView text) {
  Position end = replace(std::min(caret_, anchor_), std::max(caret_, anchor_), text);
  dropOldest();
  moveCaret(clampPosition(end), false);
}

void PacketPane::replaceRange(int start, int end, QStringView text) {
  replace(positionAt(start), positionAt(end), text);
  dropOldest();
  setTopRow(follow_ ? endRow() : topRow_);
}

void PacketPane::deleteSelection() {
  if (hasSelection()) insertAtCursor(QStringView());
}

void PacketPane::selectAll() {
  anchor_ = {firstLine_, 0};
  moveCaret(endPosition(), true);
}

namespace {

// The copied lines, joined with LF only when someone pastes them: a copy of
// the whole pane costs no more than sharing its lines.
class CopiedLines : public QMimeData {
 public:
  explicit CopiedLines(QStringList lines) : lines_(std::move(lines)) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& mimeType) const override {
    return mimeType == QLatin1String("text/plain");
  }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType) const override {
    if (mimeType != QLatin1String("text/plain")) return {};
    if (joined_.isNull()) joined_ = lines_.join(u'\n');
    return joined_;
  }

 private:
  QStringList lines_;
  mutable QString joined_;
};

}  // namespace

void PacketPane::copy() const {
  if (!hasSelection()) return;
  const Position from = std::min(caret_, anchor_);
  const Position to = std::max(caret_, anchor_);
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(to.line - from.line + 1));
  for (std::int64_t l = from.line; l <= to.line; ++l) {
    const QString& line = lines_[indexOf(l)].text;
    if (l != from.line && l != to.line) {
      lines.append(line);  // shared, not copied
      continue;
    }
    const int a = l == from.line ? from.column : 0;
    const int b = l == to.line ? to.column : static_cast<int>(line.size());
    lines.append(line.mid(a, b - a));
  }
  QGuiApplication::clipboard()->setMimeData(new CopiedLines(std::move(lines)));
}

void PacketPane::cut() {
  copy();
  deleteSelection();
}

void PacketPane::paste() {
  QString pasted = QGuiApplication::clipboard()->text();
  if (!pasted.isEmpty()) insertAtCursor(pasted);
}

// ------------------------------------------------ view

void PacketPane::updateMetrics() {
  QFontMetricsF metrics(font());
  cellWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.height())));
  ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
  rawFont_ = QRawFont::fromFont(font());
  for (char16_t c = 0; c < 128; ++c) {
    const QChar ch(c);
    int count = 1;
    asciiGlyphs_[c] = 0;
    if (c >= 32) rawFont_.glyphIndexesForChars(&ch, 1, &asciiGlyphs_[c], &count);
  }
  verticalScrollBar()->setSingleStep(1);
  relayout();
}

void PacketPane::relayout() {
  const int width = viewport()->width() - 2 * kMargin;
  const int columns = std::max(1, static_cast<int>(width / cellWidth_));
  if (columns != columns_) {
    // Keep the first character in view where it is.
    const int top = lineAtRow(topRow_);
    const std::int64_t topColumn = (topRow_ - lines_[top].row) * columns_;
    columns_ = columns;
    renumberFrom(1);
    topRow_ = lines_[top].row +
              std::min<std::int64_t>(topColumn / columns_, rowsFor(lines_[top].text.size()) - 1);
  }
  setTopRow(follow_ ? endRow() : topRow_);
}

void PacketPane::setTopRow(std::int64_t row) {
  const std::int64_t last = std::max(firstRow(), endRow() - visibleRows());
  topRow_ = std::clamp(row, firstRow(), last);
  follow_ = topRow_ == last;
  updateScrollBar();
  if (appending_)
    repaintSoon();
  else
    viewport()->update();
}

void PacketPane::scrollToEnd() { setTopRow(endRow()); }

void PacketPane::updateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const std::int64_t last = std::max(firstRow(), endRow() - visibleRows());
  syncingScrollBar_ = true;
  bar->setRange(0, static_cast<int>(std::min<std::int64_t>(last - firstRow(), INT32_MAX)));
  bar->setPageStep(visibleRows());
  bar->setValue(static_cast<int>(topRow_ - firstRow()));
  syncingScrollBar_ = false;
}

void PacketPane::scrollContentsBy(int, int) {
  if (syncingScrollBar_) return;
  QScrollBar* bar = verticalScrollBar();
  topRow_ = firstRow() + bar->value();
  follow_ = bar->value() >= bar->maximum();
  viewport()->update();
}

void PacketPane::ensureCaretVisible() {
  const std::int64_t row = rowOf(caret_);
  if (row < topRow_)
    setTopRow(row);
  else if (row >= topRow_ + visibleRows())
    setTopRow(row - visibleRows() + 1);
}

void PacketPane::scrollToOffset(int offset) {
  const std::int64_t row = rowOf(positionAt(offset));
  if (row < topRow_ || row >= topRow_ + visibleRows()) setTopRow(row);
}

QRect PacketPane::characterRect(int offset) const {
  Position p = positionAt(offset);
  const std::int64_t row = rowOf(p);
  const int inRow = p.column - static_cast<int>(row - lines_[indexOf(p.line)].row) * columns_;
  const qreal x = kMargin + inRow * cellWidth_;
  const std::int64_t y = (row - topRow_) * lineHeight_;
  return QRectF(x, static_cast<qreal>(y), cellWidth_, lineHeight_).toAlignedRect();
}

PacketPane::Position PacketPane::positionAtPoint(const QPoint& point) const {
  const int rowInView =
      point.y() < 0 ? -1 - (-point.y() - 1) / lineHeight_ : point.y() / lineHeight_;
  const std::int64_t row = std::clamp(topRow_ + rowInView, firstRow(), endRow() - 1);
  const int index = lineAtRow(row);
  const PaneLine& line = lines_[index];
  const int start = static_cast<int>(row - line.row) * columns_;
  const int stop = std::min(static_cast<int>(line.text.size()), start + columns_);
  const int column = start + static_cast<int>(std::lround((point.x() - kMargin) / cellWidth_));
  return {firstLine_ + index, std::clamp(column, start, stop)};
}

int PacketPane::offsetAt(const QPoint& point) const { return offsetOf(positionAtPoint(point)); }

// ------------------------------------------------ caret

void PacketPane::moveCaret(Position p, bool keepAnchor) {
  const Position old = caret_;
  const bool hadSelection = hasSelection();
  caret_ = clampPosition(p);
  if (!keepAnchor) anchor_ = caret_;
  ensureCaretVisible();
  restartBlink();
  viewport()->update();
  if (caret_ != old) notifyCaret();
  if (PaneChangesAnnounced() && (hadSelection || hasSelection())) {
    QAccessibleTextSelectionEvent ev(this, offsetOf(std::min(caret_, anchor_)),
                                     offsetOf(std::max(caret_, anchor_)));
    ev.setCursorPosition(offsetOf(caret_));
    AnnouncePaneChange(&ev);
  }
}

void PacketPane::notifyCaret() {
  if (!PaneChangesAnnounced()) return;
  QAccessibleTextCursorEvent ev(this, offsetOf(caret_));
  AnnouncePaneChange(&ev);
}

void PacketPane::restartBlink() {
  caretOn_ = true;
  const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (hasFocus() && period > 0)
    blink_.start(period, this);
  else
    blink_.stop();
}

void PacketPane::timerEvent(QTimerEvent* e) {
  if (e->timerId() == repaint_.timerId()) {
    repaint_.stop();
    viewport()->update();
    return;
  }
  if (e->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(e);
    return;
  }
  caretOn_ = !caretOn_;
  viewport()->update(characterRect(cursorPosition()).adjusted(-1, 0, 1, 0));
}

void PacketPane::focusInEvent(QFocusEvent* e) {
  restartBlink();
  viewport()->update();
  QAbstractScrollArea::focusInEvent(e);
}

void PacketPane::focusOutEvent(QFocusEvent* e) {
  blink_.stop();
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(e);
}

// ------------------------------------------------ events

void PacketPane::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void PacketPane::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) updateMetrics();
}

bool PacketPane::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Editing keys belong to the pane while it has the focus.
    auto* key = static_cast<QKeyEvent*>(e);
    const bool typed = !key->text().isEmpty() && !IsControl(key->text().at(0)) &&
                       !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (typed || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
        key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll) ||
        key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
        key->key() == Qt::Key_Home || key->key() == Qt::Key_End) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void PacketPane::keyPressEvent(QKeyEvent* e) {
  const Position caret = caret_;
  const int index = indexOf(caret.line);
  const QString& line = lines_[index].text;

  auto nextChar = [&]() -> Position {
    if (caret.column < line.size()) return {caret.line, caret.column + 1};
    if (index + 1 < lines_.size()) return {caret.line + 1, 0};
    return caret;
  };
  auto previousChar = [&]() -> Position {
    if (caret.column > 0) return {caret.line, caret.column - 1};
    if (index > 0) return {caret.line - 1, static_cast<int>(lines_[index - 1].text.size())};
    return caret;
  };
  auto nextWord = [&]() -> Position {
    if (caret.column >= line.size()) return nextChar();
    int c = caret.column;
    while (c < line.size() && IsWordChar(line[c])) ++c;
    while (c < line.size() && !IsWordChar(line[c])) ++c;
    return {caret.line, c};
  };
  auto previousWord = [&]() -> Position {
    if (caret.column == 0) return previousChar();
    int c = caret.column;
    while (c > 0 && !IsWordChar(line[c - 1])) --c;
    while (c > 0 && IsWordChar(line[c - 1])) --c;
    return {caret.line, c};
  };
  // The place `rows` display rows above or below the caret, in the same
  // column of its row.
  auto byRows = [&](std::int64_t rows) -> Position {
    const std::int64_t from = rowOf(caret);
    const int inRow = caret.column - static_cast<int>(from - lines_[index].row) * columns_;
    const std::int64_t to = std::clamp(from + rows, firstRow(), endRow() - 1);
    const int target = lineAtRow(to);
    const PaneLine& l = lines_[target];
    const int sub = static_cast<int>(to - l.row);
    const bool lastRow = sub == rowsFor(l.text.size()) - 1;
    const int limit = lastRow ? static_cast<int>(l.text.size()) : (sub + 1) * columns_ - 1;
    return {firstLine_ + target, std::min(sub * columns_ + inRow, limit)};
  };

  struct Move {
    QKeySequence::StandardKey move, select;
    std::function<Position()> to;
  };
  const int page = visibleRows();
  const Move moves[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, nextChar},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, previousChar},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, nextWord},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, previousWord},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, [&] { return byRows(1); }},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
       [&] { return byRows(-1); }},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, [&] { return byRows(page); }},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
       [&] { return byRows(-page); }},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
       [&]() -> Position {
         return {caret.line, 0};
       }},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
       [&]() -> Position {
         return {caret.line, static_cast<int>(line.size())};
       }},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
       [&]() -> Position {
         return {firstLine_, 0};
       }},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
       [&] { return endPosition(); }},
  };
  for (const Move& m : moves) {
    if (e->matches(m.move) || e->matches(m.select)) {
      moveCaret(m.to(), e->matches(m.select));
      return;
    }
  }

  if (e->matches(QKeySequence::Copy)) {
    copy();
  } else if (e->matches(QKeySequence::Cut)) {
    cut();
  } else if (e->matches(QKeySequence::Paste)) {
    paste();
  } else if (e->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (e->key() == Qt::Key_Backspace) {
    if (!hasSelection()) anchor_ = previousChar();
    deleteSelection();
  } else if (e->matches(QKeySequence::Delete)) {
    if (!hasSelection()) anchor_ = nextChar();
    deleteSelection();
  } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    insertAtCursor(u"\n");
  } else if (!e->text().isEmpty() && !IsControl(e->text().at(0)) &&
             !(e->modifiers() & Qt::ControlModifier)) {
    insertAtCursor(e->text());
  } else {
    e->ignore();
    return;
  }
  e->accept();
}

void PacketPane::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty()) insertAtCursor(e->commitString());
  e->accept();
}

QVariant PacketPane::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return characterRect(cursorPosition()).translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return caret_.column;
    case Qt::ImAnchorPosition:
      return anchor_.line == caret_.line ? anchor_.column : caret_.column;
    case Qt::ImSurroundingText:
      return lines_[indexOf(caret_.line)].text;
    case Qt::ImCurrentSelection:
      return selectedText();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void PacketPane::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  dragging_ = true;
  moveCaret(positionAtPoint(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
}

void PacketPane::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
  const QPoint point = e->position().toPoint();
  if (point.y() < 0)
    setTopRow(topRow_ - 1);
  else if (point.y() >= viewport()->height())
    setTopRow(topRow_ + 1);
  moveCaret(positionAtPoint(point), true);
}

void PacketPane::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging_ = false;
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void PacketPane::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  Position p = positionAtPoint(e->position().toPoint());
  const QString& line = lines_[indexOf(p.line)].text;
  int start = p.column, stop = p.column;
  while (start > 0 && IsWordChar(line[start - 1])) --start;
  while (stop < line.size() && IsWordChar(line[stop])) ++stop;
  anchor_ = {p.line, start};
  moveCaret({p.line, stop}, true);
}

// ------------------------------------------------ painting

void PacketPane::drawCells(QPainter& painter, qreal x, int baseline, int top,
                           QStringView cells) const {
  // Glyphs are placed cell by cell in one run, without text shaping: the font
  // has a fixed pitch, and a glyph from a fallback font cannot push the
  // columns out of line. Control characters are drawn as boxes.
  glyphs_.clear();
  positions_.clear();
  for (qsizetype i = 0; i < cells.size(); ++i) {
    const QChar c = cells[i];
    const qreal left = x + i * cellWidth_;
    if (c.unicode() == u' ') continue;
    if (c.unicode() < 127 && !IsControl(c)) {
      glyphs_.push_back(asciiGlyphs_[c.unicode()]);
      positions_.emplace_back(left, baseline);
      continue;
    }
    if (IsControl(c)) {
      painter.drawRect(QRectF(left + 1.5, top + 3.5, cellWidth_ - 3, lineHeight_ - 7));
      continue;
    }
    const qsizetype length =
        c.isHighSurrogate() && i + 1 < cells.size() && cells[i + 1].isLowSurrogate() ? 2 : 1;
    quint32 glyph = 0;
    int count = 1;
    if (length == 1 && rawFont_.glyphIndexesForChars(&c, 1, &glyph, &count) && glyph != 0) {
      glyphs_.push_back(glyph);
      positions_.emplace_back(left, baseline);
    } else {
      // Not in the pane's font: let Qt find a font that has it.
      painter.drawText(QPointF(left, baseline), cells.mid(i, length).toString());
    }
    i += length - 1;
  }
  if (glyphs_.empty()) return;
  QGlyphRun run;
  run.setRawFont(rawFont_);
  run.setGlyphIndexes(glyphs_);
  run.setPositions(positions_);
  painter.drawGlyphRun(QPointF(0, 0), run);
}

void PacketPane::paintEvent(QPaintEvent* e) {
  lastPaint_.start();
  QPainter painter(viewport());
  const QPalette& pal = palette();
  painter.fillRect(e->rect(), pal.base());
  painter.setFont(font());

  const Position selFrom = std::min(caret_, anchor_);
  const Position selTo = std::max(caret_, anchor_);
  const bool selection = selFrom != selTo;
  const int rows = visibleRows() + 1;
  const std::int64_t end = endRow();

  int index = lineAtRow(topRow_);
  int sub = static_cast<int>(topRow_ - lines_[index].row);
  for (int r = 0; r < rows && topRow_ + r < end; ++r) {
    const PaneLine& line = lines_[index];
    const std::int64_t number = firstLine_ + index;
    const int lineRows = rowsFor(line.text.size());
    const int start = sub * columns_;
    const int length = std::max(0, std::min(columns_, static_cast<int>(line.text.size()) - start));
    const QStringView cells = QStringView(line.text).mid(start, length);
    const int top = r * lineHeight_;
    const int baseline = top + ascent_;

    painter.setPen(pal.color(QPalette::Text));
    drawCells(painter, kMargin, baseline, top, cells);

    if (selection && number >= selFrom.line && number <= selTo.line) {
      int a = number == selFrom.line ? selFrom.column : 0;
      // A selected line end shows as one more cell after the line.
      int b = number == selTo.line ? selTo.column : static_cast<int>(line.text.size()) + 1;
      a = std::max(a, start) - start;
      b = std::min(b, start + (sub == lineRows - 1 ? columns_ + 1 : columns_)) - start;
      if (b > a) {
        const QRectF rect(kMargin + a * cellWidth_, top, (b - a) * cellWidth_, lineHeight_);
        painter.fillRect(rect, pal.brush(QPalette::Highlight));
        painter.save();
        painter.setClipRect(rect);
        painter.setPen(pal.color(QPalette::HighlightedText));
        drawCells(painter, kMargin, baseline, top, cells);
        painter.restore();
      }
    }

    if (number == caret_.line && hasFocus() && caretOn_ && rowOf(caret_) == line.row + sub) {
      const qreal x = kMargin + (caret_.column - start) * cellWidth_;
      painter.fillRect(QRectF(x, top, 1.5, lineHeight_), pal.color(QPalette::Text));
    }

    if (++sub == lineRows) {
      sub = 0;
      ++index;
    }
  }
}

// ------------------------------------------------ the TextPane interface

namespace {

class PacketTextPane final : public TextPane {
 public:
  explicit PacketTextPane(QWidget* parent) : pane_(new PacketPane(parent)) {
    pane_->setObjectName(QStringLiteral("RichEdit1"));
  }
  ~PacketTextPane() override { delete pane_.data(); }

  QWidget* widget() override { return pane_; }
  void appendText(const QString& text) override { pane_->appendText(text); }
  void clear() override { pane_->clear(); }
  void setText(const QString& text) override { pane_->setText(text); }
  QString text() const override { return pane_->text(); }

 private:
  QPointer<PacketPane> pane_;
};

}  // namespace

std::unique_ptr<TextPane> CreatePacketPane(QWidget* parent) {
  return std::make_unique<PacketTextPane>(parent);
}

}  // namespace tarvelin
