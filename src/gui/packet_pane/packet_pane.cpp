// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/packet_pane/packet_pane.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include "gui/packet_pane/pane_clipboard.h"
#include "gui/packet_pane/text_pane.h"

namespace tarvelin {

namespace {

// Behind every match in view but the selected one.
constexpr QRgb kMatchColor = qRgb(255, 222, 110);

// Characters drawn as a box: they have no glyph of their own in a fixed-pitch
// font and would otherwise shift the columns of the dump.
bool IsControl(QChar c) { return c.unicode() < 32 || c.unicode() == 127; }

}  // namespace

PacketPane::PacketPane(QWidget* parent) : QAbstractScrollArea(parent), text_(TextPane::kMaxLines) {
  // Screen readers hear of every change while one listens.
  text_.setChangeListener(
      [this](int offset, const QString& removed, const QString& inserted) {
        if (!removed.isEmpty() && !inserted.isEmpty()) {
          QAccessibleTextUpdateEvent ev(this, offset, removed, inserted);
          announce(&ev);
        } else if (!removed.isEmpty()) {
          QAccessibleTextRemoveEvent ev(this, offset, removed);
          announce(&ev);
        } else {
          QAccessibleTextInsertEvent ev(this, offset, inserted);
          announce(&ev);
        }
      },
      [] { return QAccessible::isActive(); });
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

void PacketPane::announce(QAccessibleEvent* event) const {
  QAccessible::updateAccessibility(event);
}

// ------------------------------------------------ rows in view

std::int64_t PacketPane::rowCount() const { return text_.endRow() - text_.firstRow(); }

std::int64_t PacketPane::firstVisibleRow() const { return topRow_ - text_.firstRow(); }

int PacketPane::visibleRows() const { return std::max(1, viewport()->height() / lineHeight_); }

// ------------------------------------------------ caret and selection

void PacketPane::setCursorPosition(int offset, bool keepAnchor) {
  moveCaret(text_.positionAt(offset), keepAnchor);
}

void PacketPane::setSelection(int anchor, int cursor) {
  text_.setAnchor(text_.positionAt(anchor));
  moveCaret(text_.positionAt(cursor), true);
}

void PacketPane::moveCaret(Position p, bool keepAnchor) {
  const Position old = text_.caret();
  const bool hadSelection = text_.hasSelection();
  text_.setCaret(p, keepAnchor);
  caretMoved(old, hadSelection);
}

void PacketPane::caretMoved(Position old, bool hadSelection) {
  ensureCaretVisible();
  restartBlink();
  viewport()->update();
  if (text_.caret() != old) notifyCaret();
  emit selectionMoved();
  if (QAccessible::isActive() && (hadSelection || hasSelection())) {
    QAccessibleTextSelectionEvent ev(this, text_.offsetOf(text_.selectionStart()),
                                     text_.offsetOf(text_.selectionEnd()));
    ev.setCursorPosition(cursorPosition());
    announce(&ev);
  }
}

void PacketPane::notifyCaret() {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent ev(this, cursorPosition());
  announce(&ev);
}

void PacketPane::selectAll() {
  text_.setAnchor({text_.firstLine(), 0});
  moveCaret(text_.endPosition(), true);
}

void PacketPane::copy() const {
  if (const PaneMatch* bytes = selectedBytes())
    CopyText(PaneSearch::MatchedText(text_, *bytes));
  else
    CopySelection(text_);
}

const PaneMatch* PacketPane::selectedBytes() const {
  if (!selectedMatch_ || !selectedMatch_->bytes) return nullptr;
  if (text_.selectionStart() != selectedMatch_->start() ||
      text_.selectionEnd() != selectedMatch_->end())
    return nullptr;
  return &*selectedMatch_;
}

void PacketPane::cut() {
  copy();
  deleteSelection();
}

void PacketPane::paste() {
  QString pasted = QGuiApplication::clipboard()->text();
  if (!pasted.isEmpty()) insertAtCursor(pasted);
}

// ------------------------------------------------ changes of the text

void PacketPane::afterEdit() { topRow_ = std::max(topRow_, text_.firstRow()); }

void PacketPane::appendText(QStringView text) {
  text_.append(text);
  afterAppend();
}

void PacketPane::appendUtf8(std::initializer_list<std::string_view> parts) {
  text_.appendUtf8(parts);
  afterAppend();
}

void PacketPane::afterAppend() {
  afterEdit();
  appending_ = true;
  if (follow_)
    scrollToEnd();
  else
    setTopRow(topRow_);
  appending_ = false;
  emit changed();
}

void PacketPane::setText(QStringView text) {
  clear();
  text_.setText(text);
  afterEdit();
  setTopRow(text_.firstRow());
  notifyCaret();
  emit changed();
}

void PacketPane::clear() {
  text_.clear();
  topRow_ = text_.firstRow();
  follow_ = !hold_;
  updateScrollBar();
  viewport()->update();
  emit cleared();
  emit changed();
}

void PacketPane::insertAtCursor(QStringView text) {
  const Position old = text_.caret();
  const bool hadSelection = text_.hasSelection();
  text_.insertAtCursor(text);
  afterEdit();
  caretMoved(old, hadSelection);
  emit changed();
}

void PacketPane::replaceRange(int start, int end, QStringView text) {
  text_.replaceRange(start, end, text);
  afterEdit();
  setTopRow(follow_ ? text_.endRow() : topRow_);
  emit changed();
}

void PacketPane::deleteSelection() {
  if (hasSelection()) insertAtCursor(QStringView());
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
  if (columns != text_.columns()) {
    // Keep the first character in view where it is.
    const int top = text_.lineAtRow(topRow_);
    const std::int64_t topColumn = (topRow_ - text_.lineRow(top)) * text_.columns();
    text_.setColumns(columns);
    topRow_ =
        text_.lineRow(top) +
        std::min<std::int64_t>(topColumn / columns, text_.rowsFor(text_.lineText(top).size()) - 1);
  }
  setTopRow(follow_ ? text_.endRow() : topRow_);
}

void PacketPane::setTopRow(std::int64_t row) {
  const std::int64_t last = std::max(text_.firstRow(), text_.endRow() - visibleRows());
  topRow_ = std::clamp(row, text_.firstRow(), last);
  follow_ = !hold_ && topRow_ == last;
  updateScrollBar();
  if (appending_)
    repaintSoon();
  else
    viewport()->update();
}

void PacketPane::scrollToEnd() { setTopRow(text_.endRow()); }

void PacketPane::repaintSoon() {
  if (repaint_.isActive()) return;
  const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : kRepaintInterval;
  if (since >= kRepaintInterval)
    viewport()->update();
  else
    repaint_.start(static_cast<int>(kRepaintInterval - since), this);
}

void PacketPane::updateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const std::int64_t first = text_.firstRow();
  const std::int64_t last = std::max(first, text_.endRow() - visibleRows());
  syncingScrollBar_ = true;
  bar->setRange(0, static_cast<int>(std::min<std::int64_t>(last - first, INT32_MAX)));
  bar->setPageStep(visibleRows());
  bar->setValue(static_cast<int>(topRow_ - first));
  syncingScrollBar_ = false;
}

void PacketPane::scrollContentsBy(int, int) {
  if (syncingScrollBar_) return;
  QScrollBar* bar = verticalScrollBar();
  topRow_ = text_.firstRow() + bar->value();
  follow_ = !hold_ && bar->value() >= bar->maximum();
  viewport()->update();
}

void PacketPane::ensureCaretVisible() {
  const std::int64_t row = text_.rowOf(text_.caret());
  if (row < topRow_)
    setTopRow(row);
  else if (row >= topRow_ + visibleRows())
    setTopRow(row - visibleRows() + 1);
}

void PacketPane::scrollToOffset(int offset) {
  const std::int64_t row = text_.rowOf(text_.positionAt(offset));
  if (row < topRow_ || row >= topRow_ + visibleRows()) setTopRow(row);
}

QRect PacketPane::characterRect(int offset) const {
  const Position p = text_.positionAt(offset);
  const std::int64_t row = text_.rowOf(p);
  const int inRow =
      p.column - static_cast<int>(row - text_.lineRow(text_.indexOf(p.line))) * columns();
  const qreal x = kMargin + inRow * cellWidth_;
  const std::int64_t y = (row - topRow_) * lineHeight_;
  return QRectF(x, static_cast<qreal>(y), cellWidth_, lineHeight_).toAlignedRect();
}

PacketPane::Position PacketPane::positionAtPoint(const QPoint& point) const {
  const int rowInView =
      point.y() < 0 ? -1 - (-point.y() - 1) / lineHeight_ : point.y() / lineHeight_;
  const int column = static_cast<int>(std::lround((point.x() - kMargin) / cellWidth_));
  return text_.atRow(topRow_ + rowInView, column);
}

int PacketPane::offsetAt(const QPoint& point) const {
  return text_.offsetOf(positionAtPoint(point));
}

// ------------------------------------------------ finding text

std::int64_t PacketPane::firstVisibleLine() const {
  return text_.firstLine() + text_.lineAtRow(topRow_);
}

std::int64_t PacketPane::lastVisibleLine() const {
  const std::int64_t bottom = std::min(text_.endRow(), topRow_ + visibleRows()) - 1;
  return text_.firstLine() + text_.lineAtRow(std::max(bottom, topRow_));
}

bool PacketPane::isInView(Position from, Position to) const {
  const std::int64_t first = text_.rowOf(text_.clamp(from));
  const std::int64_t last = text_.rowOf(text_.clamp(to));
  return first >= topRow_ && last < topRow_ + visibleRows();
}

void PacketPane::setSearch(const PaneSearch* search) {
  search_ = search;
  viewport()->update();
}

void PacketPane::selectMatch(const PaneMatch& match, std::int64_t contextLine) {
  const bool inView = isInView(match.start(), match.end());
  const std::int64_t first = text_.rowOf(text_.clamp(match.start()));
  const std::int64_t last = text_.rowOf(text_.clamp(match.end()));
  selectedMatch_ = match;
  text_.setAnchor(match.start());
  moveCaret(match.end(), true);
  if (inView) return;
  // The lines above it, unless they would push its end out of view; its
  // start shows in any case.
  std::int64_t top = text_.rowOf(text_.clamp({contextLine, 0}));
  top = std::min(std::max(top, last - visibleRows() + 1), first);
  setTopRow(top);
}

void PacketPane::holdView(bool hold) {
  if (hold == hold_) return;
  hold_ = hold;
  setTopRow(topRow_);
}

void PacketPane::followEnd() {
  hold_ = false;
  scrollToEnd();
}

QMenu* PacketPane::createContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copyAction = menu->addAction(tr("Копировать"), this, &PacketPane::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(hasSelection());
  QAction* selectAllAction = menu->addAction(tr("Выделить всё"), this, &PacketPane::selectAll);
  selectAllAction->setShortcut(QKeySequence::SelectAll);
  menu->addSeparator();
  QAction* find = menu->addAction(tr("Найти…"), this, &PacketPane::findRequested);
  find->setShortcut(QKeySequence::Find);
  QAction* findNext = menu->addAction(tr("Найти далее"), this, &PacketPane::findNextRequested);
  findNext->setShortcut(QKeySequence(Qt::Key_F3));
  for (QAction* action : menu->actions()) action->setShortcutVisibleInContextMenu(true);
  bool separated = false;
  for (const QPointer<QAction>& action : contextActions_) {
    if (!action) continue;
    if (!separated) menu->addSeparator();
    separated = true;
    menu->addAction(action);
  }
  return menu;
}

void PacketPane::addContextAction(QAction* action) { contextActions_.append(action); }

void PacketPane::setChangeHandler(std::function<void()> handler) {
  disconnect(changeHandler_);
  changeHandler_ = {};
  if (handler) changeHandler_ = connect(this, &PacketPane::changed, this, std::move(handler));
}

void PacketPane::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu(createContextMenu());
  menu->exec(e->globalPos());
}

// ------------------------------------------------ caret blink, focus, resize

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

void PacketPane::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void PacketPane::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) updateMetrics();
}

// ------------------------------------------------ keys, input method, mouse

bool PacketPane::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride && isPaneKey(static_cast<QKeyEvent*>(e))) {
    e->accept();
    return true;
  }
  return QAbstractScrollArea::event(e);
}

void PacketPane::keyPressEvent(QKeyEvent* e) {
  if (moveByKey(e) || editByKey(e)) {
    e->accept();
    return;
  }
  e->ignore();
}

void PacketPane::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty()) insertAtCursor(e->commitString());
  e->accept();
}

QVariant PacketPane::inputMethodQuery(Qt::InputMethodQuery query) const {
  const Position caret = text_.caret();
  const Position anchor = text_.anchor();
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return characterRect(cursorPosition()).translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return caret.column;
    case Qt::ImAnchorPosition:
      return anchor.line == caret.line ? anchor.column : caret.column;
    case Qt::ImSurroundingText:
      return text_.line(caret.line);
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
  const auto [start, stop] = text_.wordAt(positionAtPoint(e->position().toPoint()));
  text_.setAnchor(start);
  moveCaret(stop, true);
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

  const Position selFrom = text_.selectionStart();
  const Position selTo = text_.selectionEnd();
  const Position caret = text_.caret();
  const bool selection = selFrom != selTo;
  const PaneMatch* bytes = selectedBytes();  // only its bytes show selected
  const int columns = text_.columns();
  const int rows = visibleRows() + 1;
  const std::int64_t end = text_.endRow();

  int index = text_.lineAtRow(topRow_);
  int sub = static_cast<int>(topRow_ - text_.lineRow(index));
  // The matches that may show: those on the lines in view.
  std::pair<int, int> found{0, 0};
  if (search_) {
    const std::int64_t bottom = std::min(end - 1, topRow_ + rows);
    found =
        search_->onLines(text_.firstLine() + index, text_.firstLine() + text_.lineAtRow(bottom));
  }
  for (int r = 0; r < rows && topRow_ + r < end; ++r) {
    const QString& line = text_.lineText(index);
    const std::int64_t number = text_.firstLine() + index;
    const int lineRows = text_.rowsFor(line.size());
    const int start = sub * columns;
    const int length = std::max(0, std::min(columns, static_cast<int>(line.size()) - start));
    const QStringView cells = QStringView(line).mid(start, length);
    const int top = r * lineHeight_;
    const int baseline = top + ascent_;

    if (search_) {
      for (int m = found.first; m < found.second; ++m) {
        const auto [a, b] = PaneSearch::ColumnsOn((*search_)[m], number, line.size());
        const int from = std::max(a, start) - start;
        const int to = std::min(b, start + columns) - start;
        if (to > from)
          painter.fillRect(
              QRectF(kMargin + from * cellWidth_, top, (to - from) * cellWidth_, lineHeight_),
              QColor(kMatchColor));
      }
    }

    painter.setPen(pal.color(QPalette::Text));
    drawCells(painter, kMargin, baseline, top, cells);

    if (selection && number >= selFrom.line && number <= selTo.line) {
      int a = number == selFrom.line ? selFrom.column : 0;
      // A selected line end shows as one more cell after the line.
      int b = number == selTo.line ? selTo.column : static_cast<int>(line.size()) + 1;
      if (bytes) std::tie(a, b) = PaneSearch::ColumnsOn(*bytes, number, line.size());
      a = std::max(a, start) - start;
      b = std::min(b, start + (sub == lineRows - 1 ? columns + 1 : columns)) - start;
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

    if (number == caret.line && hasFocus() && caretOn_ &&
        text_.rowOf(caret) == text_.lineRow(index) + sub) {
      const qreal x = kMargin + (caret.column - start) * cellWidth_;
      painter.fillRect(QRectF(x, top, 1.5, lineHeight_), pal.color(QPalette::Text));
    }

    if (++sub == lineRows) {
      sub = 0;
      ++index;
    }
  }
}

}  // namespace tarvelin
