// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/packet_pane/pane_text.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvelin {

namespace {

bool IsLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Splits `text` at CR LF, LF and CR into `pieces`; there is always at least one.
void SplitLines(QStringView text, std::vector<QStringView>& pieces) {
  pieces.clear();
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (!IsLineBreak(c)) continue;
    pieces.push_back(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  pieces.push_back(text.mid(start));
}

// A line that shares the memory of `block`: its `length` characters from
// `start`, followed there by a NUL. The lines a change makes (a report's
// hundred) are written into one block, one allocation, and each holds a
// reference to it like any copy of a QString; the block goes with the last of
// them. A line is changed as any shared QString is: into a copy of its own.
QString Slice(QString& block, qsizetype start, qsizetype length) {
  QString::DataPointer& d = block.data_ptr();
  d.d_ptr()->ref();
  return QString(QString::DataPointer(d.d_ptr(), d.data() + start, length));
}

QChar* Put(QChar* at, QStringView text) { return std::copy(text.begin(), text.end(), at); }

// Widens the plain ASCII at `p` (no byte below 0x0E, where CR and LF are,
// and none of 0x80 or more) to `at`, 16 bytes at a time, up to the first
// group of 16 that is not all plain or fewer than 16 left.
void WidenPlain(QChar*& at, const unsigned char*& p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i belowPlain = _mm_set1_epi8(0x0E);
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes of 0x80 or more are below 0x0E too.
    if (_mm_movemask_epi8(_mm_cmplt_epi8(bytes, belowPlain)) != 0) return;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 8), _mm_unpackhi_epi8(bytes, zero));
    at += 16;
    p += 16;
  }
#else
  (void)at;
  (void)p;
  (void)end;
#endif
}

// Writes UTF-8 text at `at` in UTF-16 (as many characters as bytes at most)
// from `p` up to the first line end (CR or LF) or `end`, and returns where
// the characters end; `p` is left at that line end or at `end`.
QChar* PutUtf8Line(QChar* at, const unsigned char*& p, const unsigned char* end) {
  while (true) {
    WidenPlain(at, p, end);
    if (p == end) return at;
    const unsigned char c = *p;
    if (c == '\r' || c == '\n') return at;
    if (c < 0x80) {
      *at++ = QChar(c);
      ++p;
      continue;
    }
    // Not ASCII: the rest of the line at once, as QString::fromUtf8 reads it.
    const unsigned char* stop = p;
    while (stop != end && *stop != '\r' && *stop != '\n') ++stop;
    at = Put(at, QString::fromUtf8(reinterpret_cast<const char*>(p), stop - p));
    p = stop;
    return at;
  }
}

constexpr std::int64_t kNothingChanged = std::numeric_limits<std::int64_t>::max();

}  // namespace

PaneText::PaneText(int maxLines) : maxLines_(maxLines) { lines_.pushBack(PaneLine{}); }

// ------------------------------------------------ rows

void PaneText::setColumns(int columns) {
  columns_ = std::max(1, columns);
  renumberFrom(1);
}

int PaneText::rowsFor(qsizetype length) const {
  if (length <= columns_) return 1;
  return static_cast<int>((length + columns_ - 1) / columns_);
}

int PaneText::lineAtRow(std::int64_t row) const {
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

std::int64_t PaneText::rowOf(Position p) const {
  const PaneLine& line = lines_[indexOf(p.line)];
  return line.row + std::min(p.column / columns_, rowsFor(line.text.size()) - 1);
}

PaneText::Position PaneText::atRow(std::int64_t row, int column) const {
  row = std::clamp(row, firstRow(), endRow() - 1);
  const int index = lineAtRow(row);
  const PaneLine& line = lines_[index];
  const int sub = static_cast<int>(row - line.row);
  const int start = sub * columns_;
  const bool lastRow = sub == rowsFor(line.text.size()) - 1;
  const int stop = lastRow ? static_cast<int>(line.text.size()) : start + columns_;
  return {firstLine_ + index, std::clamp(start + column, start, stop)};
}

void PaneText::renumberFrom(int from) {
  for (int i = std::max(from, 1); i < lines_.size(); ++i) {
    const PaneLine& prev = lines_[i - 1];
    lines_[i].row = prev.row + rowsFor(prev.text.size());
    lines_[i].offset = prev.offset + prev.text.size() + 2;
  }
}

// ------------------------------------------------ positions and offsets

PaneText::Position PaneText::endPosition() const {
  return {firstLine_ + lines_.size() - 1, static_cast<int>(lines_.back().text.size())};
}

PaneText::Position PaneText::clamp(Position p) const {
  if (p.line < firstLine_) return {firstLine_, 0};
  if (p.line > endPosition().line) return endPosition();
  p.column = std::clamp(p.column, 0, static_cast<int>(lines_[indexOf(p.line)].text.size()));
  return p;
}

int PaneText::characterCount() const {
  return static_cast<int>(lines_.back().offset + lines_.back().text.size() - lines_[0].offset);
}

int PaneText::offsetOf(Position p) const {
  p = clamp(p);
  return static_cast<int>(lines_[indexOf(p.line)].offset - lines_[0].offset + p.column);
}

PaneText::Position PaneText::positionAt(int offset) const {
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

int PaneText::lineStart(int offset) const { return offsetOf({positionAt(offset).line, 0}); }

int PaneText::lineEnd(int offset) const {
  const Position p = positionAt(offset);
  return offsetOf({p.line, static_cast<int>(line(p.line).size())});
}

// ------------------------------------------------ caret

void PaneText::setCaret(Position p, bool keepAnchor) {
  caret_ = clamp(p);
  if (!keepAnchor) anchor_ = caret_;
}

PaneText::Position PaneText::moved(PaneMove move, int pageRows) const {
  const Position caret = caret_;
  const int index = indexOf(caret.line);
  const QString& text = lines_[index].text;

  auto nextChar = [&]() -> Position {
    if (caret.column < text.size()) return {caret.line, caret.column + 1};
    if (index + 1 < lines_.size()) return {caret.line + 1, 0};
    return caret;
  };
  auto previousChar = [&]() -> Position {
    if (caret.column > 0) return {caret.line, caret.column - 1};
    if (index > 0) return {caret.line - 1, static_cast<int>(lines_[index - 1].text.size())};
    return caret;
  };
  // The place `rows` display rows above or below the caret, in the same
  // column of its row; a row that is not a line's last ends one column
  // early, so the caret stays in that row.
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

  switch (move) {
    case PaneMove::kNextChar:
      return nextChar();
    case PaneMove::kPreviousChar:
      return previousChar();
    case PaneMove::kNextWord: {
      if (caret.column >= text.size()) return nextChar();
      int c = caret.column;
      while (c < text.size() && IsWordChar(text[c])) ++c;
      while (c < text.size() && !IsWordChar(text[c])) ++c;
      return {caret.line, c};
    }
    case PaneMove::kPreviousWord: {
      if (caret.column == 0) return previousChar();
      int c = caret.column;
      while (c > 0 && !IsWordChar(text[c - 1])) --c;
      while (c > 0 && IsWordChar(text[c - 1])) --c;
      return {caret.line, c};
    }
    case PaneMove::kNextRow:
      return byRows(1);
    case PaneMove::kPreviousRow:
      return byRows(-1);
    case PaneMove::kNextPage:
      return byRows(pageRows);
    case PaneMove::kPreviousPage:
      return byRows(-pageRows);
    case PaneMove::kStartOfLine:
      return {caret.line, 0};
    case PaneMove::kEndOfLine:
      return {caret.line, static_cast<int>(text.size())};
    case PaneMove::kStartOfText:
      return {firstLine_, 0};
    case PaneMove::kEndOfText:
      return endPosition();
  }
  return caret;
}

std::pair<PaneText::Position, PaneText::Position> PaneText::wordAt(Position p) const {
  p = clamp(p);
  const QString& text = line(p.line);
  int start = p.column, stop = p.column;
  while (start > 0 && IsWordChar(text[start - 1])) --start;
  while (stop < text.size() && IsWordChar(text[stop])) ++stop;
  return {{p.line, start}, {p.line, stop}};
}

// ------------------------------------------------ text

QString PaneText::text() const {
  QString out;
  out.reserve(characterCount());
  for (int i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += QLatin1String("\r\n");
    out += lines_[i].text;
  }
  return out;
}

QString PaneText::textRange(int start, int end) const {
  return joinedRange(positionAt(std::min(start, end)), positionAt(std::max(start, end)), u"\r\n");
}

QString PaneText::joinedRange(Position from, Position to, QStringView lineEnd) const {
  QString out;
  out.reserve(offsetOf(to) - offsetOf(from));
  for (std::int64_t l = from.line; l <= to.line; ++l) {
    const QString& text = line(l);
    const int a = l == from.line ? from.column : 0;
    const int b = l == to.line ? to.column : static_cast<int>(text.size());
    out += QStringView(text).mid(a, b - a);
    if (l != to.line) out += lineEnd;
  }
  return out;
}

QString PaneText::selectedText() const {
  return joinedRange(selectionStart(), selectionEnd(), u"\n");
}

// ------------------------------------------------ changes

void PaneText::setChangeListener(ChangeListener listener, std::function<bool()> wanted) {
  listener_ = std::move(listener);
  wanted_ = std::move(wanted);
}

std::int64_t PaneText::takeFirstChangedLine() {
  return std::exchange(firstChanged_, kNothingChanged);
}

PaneText::Position PaneText::replace(Position from, Position to, QStringView text) {
  from = clamp(from);
  to = clamp(to);
  if (to < from) std::swap(from, to);
  firstChanged_ = std::min(firstChanged_, from.line);
  const bool announce = changesWanted();
  QString removed;
  int fromOffset = 0;
  if (announce) {
    fromOffset = offsetOf(from);
    removed = textRange(fromOffset, offsetOf(to));
  }

  SplitLines(text, pieces_);
  const int count = static_cast<int>(pieces_.size());
  const int first = indexOf(from.line);
  const int last = indexOf(to.line);
  // The lines the change leaves, from the start of the first line it touches
  // to the end of the last, written into one block before any line changes.
  const QStringView head = QStringView(lines_[first].text).left(from.column);
  const QStringView tail = QStringView(lines_[last].text).mid(to.column);
  qsizetype size = head.size() + tail.size() + count;
  for (const QStringView piece : pieces_) size += piece.size();
  QString block(size, Qt::Uninitialized);
  QChar* const begin = block.data();
  QChar* at = Put(begin, head);
  starts_.assign(1, 0);
  int endColumn = 0;
  for (int i = 0; i < count; ++i) {
    at = Put(at, pieces_[i]);
    if (i == count - 1) {
      endColumn = static_cast<int>(at - begin - starts_.back());
      at = Put(at, tail);
    }
    *at++ = QChar(0);
    starts_.push_back(at - begin);
  }

  const int oldCount = last - first + 1;
  if (count > oldCount)
    lines_.insertSlots(first + 1, count - oldCount);
  else if (count < oldCount)
    lines_.erase(first + 1, oldCount - count);
  for (int i = 0; i < count; ++i) {
    lines_[first + i].text = Slice(block, starts_[i], starts_[i + 1] - 1 - starts_[i]);
  }
  const Position end{from.line + count - 1, endColumn};
  renumberFrom(first + 1);

  follow(from, to, end);

  if (announce) {
    const QString inserted = textRange(fromOffset, offsetOf(end));
    if (!removed.isEmpty() || !inserted.isEmpty()) listener_(fromOffset, removed, inserted);
  }
  return end;
}

void PaneText::follow(Position from, Position to, Position end) {
  // Text after the change moves with it; a place inside the removed text
  // goes to where the change begins.
  const std::int64_t lineShift = (end.line - from.line) - (to.line - from.line);
  auto move = [&](Position& p) {
    if (p < from) return;
    if (p < to) {
      p = from;
    } else if (p.line == to.line) {
      p = {end.line, end.column + (p.column - to.column)};
    } else {
      p.line += lineShift;
    }
  };
  move(caret_);
  move(anchor_);
}

void PaneText::dropOldest() {
  const int excess = lines_.size() - maxLines_;
  if (excess <= 0) return;
  QString removed;
  const bool announce = changesWanted();
  if (announce) removed = textRange(0, static_cast<int>(lines_[excess].offset - lines_[0].offset));
  lines_.erase(0, excess);
  firstLine_ += excess;
  caret_ = clamp(caret_);
  anchor_ = clamp(anchor_);
  if (announce) listener_(0, removed, QString());
}

void PaneText::append(QStringView text) {
  const Position end = endPosition();
  replace(end, end, text);
  dropOldest();
}

void PaneText::appendUtf8(std::initializer_list<std::string_view> parts) {
  const Position from = endPosition();
  firstChanged_ = std::min(firstChanged_, from.line);
  const bool announce = changesWanted();
  const int fromOffset = announce ? offsetOf(from) : 0;
  // The last line goes on with the text: it and the new lines in one block.
  // Each byte gives at most one character, a line end (one or two bytes) a
  // NUL; and a NUL after the last line.
  const int first = lines_.size() - 1;
  const QStringView head = lines_[first].text;
  qsizetype size = head.size() + 1;
  for (const std::string_view part : parts) size += static_cast<qsizetype>(part.size());
  QString block(size, Qt::Uninitialized);
  QChar* const begin = block.data();
  QChar* at = Put(begin, head);
  starts_.assign(1, 0);
  bool afterCr = false;  // an LF right after a CR ends no further line
  for (const std::string_view part : parts) {
    const auto* p = reinterpret_cast<const unsigned char*>(part.data());
    const auto* const end = p + part.size();
    while (p != end) {
      if (afterCr && *p == '\n') ++p;
      afterCr = false;
      at = PutUtf8Line(at, p, end);
      if (p == end) break;
      afterCr = *p++ == '\r';
      *at++ = QChar(0);
      starts_.push_back(at - begin);
    }
  }
  *at++ = QChar(0);
  starts_.push_back(at - begin);

  const int count = static_cast<int>(starts_.size()) - 1;
  lines_.insertSlots(lines_.size(), count - 1);
  for (int i = 0; i < count; ++i) {
    lines_[first + i].text = Slice(block, starts_[i], starts_[i + 1] - 1 - starts_[i]);
  }
  renumberFrom(first + 1);
  const Position end = endPosition();
  follow(from, from, end);
  if (announce) {
    const QString inserted = textRange(fromOffset, offsetOf(end));
    if (!inserted.isEmpty()) listener_(fromOffset, QString(), inserted);
  }
  dropOldest();
}

void PaneText::insertAtCursor(QStringView text) {
  const Position end = replace(selectionStart(), selectionEnd(), text);
  dropOldest();
  setCaret(end, false);
}

void PaneText::replaceRange(int start, int end, QStringView text) {
  replace(positionAt(start), positionAt(end), text);
  dropOldest();
}

void PaneText::setText(QStringView text) {
  clear();
  replace({firstLine_, 0}, {firstLine_, 0}, text);
  caret_ = anchor_ = {firstLine_, 0};
  dropOldest();
}

void PaneText::clear() {
  if (changesWanted() && characterCount() > 0) listener_(0, text(), QString());
  // Numbering goes on after the lines that were dropped, so positions held
  // elsewhere never meet a reused number.
  const std::int64_t row = endRow();
  const std::int64_t offset = lines_.back().offset + lines_.back().text.size() + 2;
  firstLine_ += lines_.size();
  lines_.clear();
  lines_.pushBack(PaneLine{QString(), row, offset});
  caret_ = anchor_ = {firstLine_, 0};
  firstChanged_ = std::min(firstChanged_, firstLine_);
}

}  // namespace tarvelin
