// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include <QString>
#include <QStringMatcher>

#include "gui/packet_pane/pane_text.h"

namespace tarvelin {

// One place where the searched text was found: [start, end) of the pane's
// text. A byte search may end on a later line than it starts.
struct PaneMatch {
  std::int64_t line = 0;
  int column = 0;
  int endLines = 0;  // lines from the start to the end
  int endColumn = 0;
  bool bytes = false;  // bytes of a packet dump, not the text between them
  PanePosition start() const { return {line, column}; }
  PanePosition end() const { return {line + endLines, endColumn}; }
  friend bool operator==(const PaneMatch&, const PaneMatch&) = default;
};

// The matches of one search over a PaneText, kept in the order of the text
// and brought up to date as lines come, change and leave the ring.
//
// The text is searched as shown, line by line. A search of two or more
// hexadecimal bytes separated by blanks ("0A 62 00 01") looks in the bytes of
// the packet dumps only, never in the text around them (a dump line's label
// and characters included), and finds them where the dump splits them: around
// the "| " in the middle of a dump line, or across two dump lines of the same
// report.
class PaneSearch {
 public:
  // A new search; no matches until update().
  void setQuery(const QString& text, bool caseSensitive);
  const QString& query() const { return query_; }
  bool isEmpty() const { return query_.isEmpty(); }
  bool searchesBytes() const { return !bytes_.empty(); }

  // Brings the matches up to date with `text`: forgets those on lines that
  // left it and searches again from `firstChangedLine` (from
  // PaneText::takeFirstChangedLine) to the end. The first update after
  // setQuery() searches everything.
  void update(const PaneText& text, std::int64_t firstChangedLine);

  int count() const { return static_cast<int>(matches_.size()); }
  const PaneMatch& operator[](int i) const { return matches_[static_cast<std::size_t>(i)]; }
  // Index of the first match that starts at or after `p`; count() if none.
  int firstFrom(PanePosition p) const;
  // Index of the match that covers [start, end), or -1 when none does.
  int indexOf(PanePosition start, PanePosition end) const;
  // Indexes [first, last) of the matches that may touch lines [from, to].
  std::pair<int, int> onLines(std::int64_t from, std::int64_t to) const;
  // The columns [first, second) of `line` (of `length` characters) that
  // `match` covers; empty when none. Of a dump line that a byte match runs
  // through, only the hexadecimal bytes count.
  static std::pair<int, int> ColumnsOn(const PaneMatch& match, std::int64_t line, int length);
  // The text of `match` as it is copied: for bytes, the bytes alone joined by
  // blanks ("40 00 40 11"), without the dump's separator, labels and
  // characters; for text, the text.
  static QString MatchedText(const PaneText& text, const PaneMatch& match);

 private:
  void scanFrom(const PaneText& text, std::int64_t line, std::vector<PaneMatch>& found) const;
  void scanBytes(const PaneText& text, std::int64_t from, std::vector<PaneMatch>& found) const;

  // Where `query_` next occurs in `line` at or after `from`, or -1.
  qsizetype indexIn(const QString& line, qsizetype from) const;

  QString query_;
  bool caseSensitive_ = false;
  QStringMatcher matcher_;  // for queries beyond ASCII
  // For ASCII queries (addresses, ports, bytes): the query folded as the
  // search folds the text, and how far a character lets the search skip.
  std::vector<char16_t> folded_;
  std::array<int, 128> skip_{};
  std::vector<unsigned char> bytes_;  // the query as bytes, when it reads as bytes
  int spanLines_ = 1;                 // most lines one match can touch
  bool fresh_ = true;
  std::deque<PaneMatch> matches_;
};

}  // namespace tarvelin
