// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QStringView>

#include "gui/packet_pane/line_ring.h"

namespace tarvelin {

// A place in the pane's text: a line, numbered from the first line the pane
// ever held, and a column in it (0 to the line's length).
struct PanePosition {
  std::int64_t line = 0;
  int column = 0;
  friend bool operator==(const PanePosition&, const PanePosition&) = default;
  friend auto operator<=>(const PanePosition&, const PanePosition&) = default;
};

// Where a key takes the caret.
enum class PaneMove {
  kNextChar,
  kPreviousChar,
  kNextWord,
  kPreviousWord,
  kNextRow,
  kPreviousRow,
  kNextPage,
  kPreviousPage,
  kStartOfLine,
  kEndOfLine,
  kStartOfText,
  kEndOfText,
};

// The text of the packet pane, without a widget: lines in a ring that keeps
// at most `maxLines` of them, dropping the oldest; laid out in display rows
// of a whole number of columns (a line takes ceil(length / columns) rows, at
// least one); a caret and an anchor that move with the text around them.
// Offsets count the characters of the text with CR LF line ends.
class PaneText {
 public:
  using Position = PanePosition;

  explicit PaneText(int maxLines);

  // ---- lines
  int lineCount() const { return lines_.size(); }
  const QString& lineText(int index) const { return lines_[index].text; }
  std::int64_t firstLine() const { return firstLine_; }  // number of the line at index 0
  std::int64_t lastLine() const { return firstLine_ + lines_.size() - 1; }
  const QString& line(std::int64_t number) const { return lines_[indexOf(number)].text; }
  int indexOf(std::int64_t line) const { return static_cast<int>(line - firstLine_); }

  // ---- rows
  int columns() const { return columns_; }
  void setColumns(int columns);  // every line's rows anew
  int rowsFor(qsizetype length) const;
  std::int64_t firstRow() const { return lines_[0].row; }
  std::int64_t endRow() const { return lines_.back().row + rowsFor(lines_.back().text.size()); }
  std::int64_t lineRow(int index) const { return lines_[index].row; }
  int lineAtRow(std::int64_t row) const;  // index of the line that holds `row`
  std::int64_t rowOf(Position p) const;
  // The place in display row `row` (clamped to the text) nearest to `column`
  // of that row.
  Position atRow(std::int64_t row, int column) const;

  // ---- positions and offsets
  Position clamp(Position p) const;
  Position endPosition() const;
  int characterCount() const;
  int offsetOf(Position p) const;
  Position positionAt(int offset) const;
  int lineStart(int offset) const;  // offset where the line holding `offset` begins
  int lineEnd(int offset) const;    // and where it ends, before its line end

  // ---- caret and selection
  Position caret() const { return caret_; }
  Position anchor() const { return anchor_; }
  Position selectionStart() const { return std::min(caret_, anchor_); }
  Position selectionEnd() const { return std::max(caret_, anchor_); }
  bool hasSelection() const { return caret_ != anchor_; }
  // Moves the caret (clamped); the anchor stays only with `keepAnchor`.
  void setCaret(Position p, bool keepAnchor);
  void setAnchor(Position p) { anchor_ = clamp(p); }
  // Where `move` takes the caret; a page is `pageRows` rows.
  Position moved(PaneMove move, int pageRows) const;
  // The word around `p` (letters, digits and '_'), as [start, end).
  std::pair<Position, Position> wordAt(Position p) const;

  // ---- text
  QString text() const;                         // lines joined with CR LF
  QString textRange(int start, int end) const;  // CR LF, offsets clamped
  QString joinedRange(Position from, Position to, QStringView lineEnd) const;
  QString selectedText() const;  // lines joined with LF

  // ---- changes
  // Appends `text` (CR LF, LF or CR line ends) at the very end.
  void append(QStringView text);
  // Appends the UTF-8 texts `parts`, one after the other, as append() does
  // the same text in UTF-16: decoded straight into the lines, without a copy
  // of the whole between. Each part is decoded on its own (a line end may be
  // split between two, a character not).
  void appendUtf8(std::initializer_list<std::string_view> parts);
  // Replaces the selection with `text`, as typing does; the caret goes after it.
  void insertAtCursor(QStringView text);
  void replaceRange(int start, int end, QStringView text);
  void setText(QStringView text);  // the caret goes to the start
  void clear();
  // The lowest line number whose text changed (or that came) since the last
  // call; lines before it are as they were. INT64_MAX when nothing changed.
  std::int64_t takeFirstChangedLine();

  // Told of each change as a screen reader needs it: at `offset` of the text
  // before the change, `removed` gave way to `inserted`. The texts cost a
  // copy, so they are made only while `wanted` says so (always when unset).
  using ChangeListener =
      std::function<void(int offset, const QString& removed, const QString& inserted)>;
  void setChangeListener(ChangeListener listener, std::function<bool()> wanted = {});

 private:
  bool changesWanted() const { return listener_ && (!wanted_ || wanted_()); }
  // Replaces [from, to) with `text`; returns where the new text ends.
  Position replace(Position from, Position to, QStringView text);
  // After [from, to) gave way to text that ends at `end`: the caret and the
  // anchor move with the text around them.
  void follow(Position from, Position to, Position end);
  void dropOldest();  // down to the bound
  void renumberFrom(int from);

  int maxLines_;
  LineRing lines_;
  std::int64_t firstLine_ = 0;
  int columns_ = 80;
  Position caret_;
  Position anchor_;
  std::int64_t firstChanged_ = 0;
  ChangeListener listener_;
  std::function<bool()> wanted_;
  // What replace() and appendUtf8() work with, kept for its memory.
  std::vector<QStringView> pieces_;
  std::vector<qsizetype> starts_;
};

}  // namespace tarvelin
