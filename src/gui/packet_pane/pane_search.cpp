// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/packet_pane/pane_search.h"

#include <algorithm>

#include <QStringList>

namespace tarvelin {

namespace {

// Columns of a packet dump line: a six-digit label and a blank, eight
// hexadecimal bytes ("0A "), "| ", eight more bytes.
constexpr int kLabelLength = 7;
constexpr int kSeparatorColumn = 31;  // the "| " in the middle
constexpr int kBytesPerLine = 16;
constexpr int kHexEnd = kLabelLength + 2 + 3 * (kBytesPerLine - 1) + 2;  // after the last byte

constexpr int ByteColumn(int i) { return i < 8 ? kLabelLength + 3 * i : kLabelLength + 2 + 3 * i; }

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

// The bytes of a dump line into `bytes` (their count is returned, 0 when
// the line is not a dump line) and its label into `label`.
int DumpBytes(const QString& line, unsigned char* bytes, int* label) {
  if (line.size() < kLabelLength + 2 || line[kLabelLength - 1] != u' ') return 0;
  int value = 0;
  for (int i = 0; i < kLabelLength - 1; ++i) {
    const char16_t u = line[i].unicode();
    if (u < '0' || u > '9') return 0;
    value = value * 10 + (u - '0');
  }
  int n = 0;
  for (; n < kBytesPerLine; ++n) {
    const int c = ByteColumn(n);
    if (n == 8 &&
        (line.size() < c || line[kSeparatorColumn] != u'|' || line[kSeparatorColumn + 1] != u' '))
      break;
    if (c + 2 > line.size()) break;
    const int high = HexDigit(line[c]);
    const int low = HexDigit(line[c + 1]);
    if (high < 0 || low < 0 || (c + 2 < line.size() && line[c + 2] != u' ')) break;
    bytes[n] = static_cast<unsigned char>(high * 16 + low);
  }
  *label = value;
  return n;
}

// The query as bytes when it is two or more hexadecimal bytes separated by
// blanks ("0A 62"); otherwise empty.
std::vector<unsigned char> QueryBytes(const QString& query) {
  std::vector<unsigned char> bytes;
  const QStringList words = query.split(u' ', Qt::SkipEmptyParts);
  for (const QString& word : words) {
    if (word.size() != 2 || HexDigit(word[0]) < 0 || HexDigit(word[1]) < 0) return {};
    bytes.push_back(static_cast<unsigned char>(HexDigit(word[0]) * 16 + HexDigit(word[1])));
  }
  if (bytes.size() < 2) return {};
  return bytes;
}

// A character as the search compares it: ASCII letters in one case unless
// the case counts; other characters folded by Unicode.
char16_t Fold(char16_t c, bool caseSensitive) {
  if (caseSensitive) return c;
  if (c < 128) return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + ('a' - 'A')) : c;
  return QChar::toCaseFolded(c);
}

}  // namespace

void PaneSearch::setQuery(const QString& text, bool caseSensitive) {
  query_ = text;
  caseSensitive_ = caseSensitive;
  matcher_ = QStringMatcher(text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
  folded_.clear();
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
  if (ascii && !text.isEmpty()) {
    for (QChar c : text) folded_.push_back(Fold(c.unicode(), caseSensitive));
    const int m = static_cast<int>(folded_.size());
    skip_.fill(m);
    for (int i = 0; i + 1 < m; ++i) skip_[folded_[i]] = m - 1 - i;
  }
  bytes_ = QueryBytes(text);
  // A run of n bytes touches at most ceil(n / 16) + 1 dump lines.
  spanLines_ =
      bytes_.empty() ? 1 : static_cast<int>(bytes_.size() + kBytesPerLine - 1) / kBytesPerLine + 1;
  matches_.clear();
  fresh_ = true;
}

void PaneSearch::update(const PaneText& text, std::int64_t firstChangedLine) {
  const std::int64_t first = text.firstLine();
  while (!matches_.empty() && matches_.front().line < first) matches_.pop_front();
  if (query_.isEmpty()) return;
  if (fresh_) {
    fresh_ = false;
    firstChangedLine = first;
  }
  if (firstChangedLine > text.lastLine()) return;
  // A match that starts this many lines before a changed line may reach it.
  const std::int64_t from = std::max(first, firstChangedLine - (spanLines_ - 1));
  while (!matches_.empty() && matches_.back().line >= from) matches_.pop_back();
  std::vector<PaneMatch> found;
  scanFrom(text, from, found);
  matches_.insert(matches_.end(), found.begin(), found.end());
}

qsizetype PaneSearch::indexIn(const QString& line, qsizetype from) const {
  if (folded_.empty()) return matcher_.indexIn(line, from);
  // Boyer-Moore-Horspool over the folded characters.
  const qsizetype m = static_cast<qsizetype>(folded_.size());
  const char16_t* text = reinterpret_cast<const char16_t*>(line.constData());
  const char16_t last = folded_[m - 1];
  for (qsizetype at = from; at + m <= line.size();) {
    const char16_t c = Fold(text[at + m - 1], caseSensitive_);
    if (c == last) {
      qsizetype j = m - 2;
      while (j >= 0 && Fold(text[at + j], caseSensitive_) == folded_[j]) --j;
      if (j < 0) return at;
    }
    at += c < 128 ? skip_[c] : m;
  }
  return -1;
}

void PaneSearch::scanFrom(const PaneText& text, std::int64_t from,
                          std::vector<PaneMatch>& found) const {
  if (!bytes_.empty()) {
    scanBytes(text, from, found);
    return;
  }
  const int length = static_cast<int>(query_.size());
  for (std::int64_t l = from; l <= text.lastLine(); ++l) {
    const QString& line = text.line(l);
    for (qsizetype at = indexIn(line, 0); at >= 0; at = indexIn(line, at + 1))
      found.push_back({l, static_cast<int>(at), 0, static_cast<int>(at) + length});
  }
}

void PaneSearch::scanBytes(const PaneText& text, std::int64_t from,
                           std::vector<PaneMatch>& found) const {
  // Runs of dump lines of one report: each line full but the last, labels
  // counting up by ten. Their bytes are searched as one sequence; byte k of
  // a run sits on its line k / 16, as byte k % 16 of that line.
  std::vector<unsigned char> run;
  std::int64_t runStart = 0;
  auto search = [&] {
    const std::size_t n = bytes_.size();
    for (auto it = std::search(run.begin(), run.end(), bytes_.begin(), bytes_.end());
         it != run.end(); it = std::search(it + 1, run.end(), bytes_.begin(), bytes_.end())) {
      const auto first = static_cast<int>(it - run.begin());
      const auto last = first + static_cast<int>(n) - 1;
      found.push_back({runStart + first / kBytesPerLine, ByteColumn(first % kBytesPerLine),
                       last / kBytesPerLine - first / kBytesPerLine,
                       ByteColumn(last % kBytesPerLine) + 2, true});
    }
    run.clear();
  };
  int nextLabel = -1;  // label of the line that would go on the run
  unsigned char bytes[kBytesPerLine];
  for (std::int64_t l = from; l <= text.lastLine(); ++l) {
    int label = 0;
    const int n = DumpBytes(text.line(l), bytes, &label);
    if (n == 0 || label != nextLabel) {
      search();
      runStart = l;
    }
    if (n == 0) {
      nextLabel = -1;
      continue;
    }
    run.insert(run.end(), bytes, bytes + n);
    nextLabel = n == kBytesPerLine ? label + 10 : -1;
  }
  search();
}

int PaneSearch::firstFrom(PanePosition p) const {
  const auto it =
      std::lower_bound(matches_.begin(), matches_.end(), p,
                       [](const PaneMatch& m, PanePosition q) { return m.start() < q; });
  return static_cast<int>(it - matches_.begin());
}

int PaneSearch::indexOf(PanePosition start, PanePosition end) const {
  for (int i = firstFrom(start); i < count() && (*this)[i].start() == start; ++i)
    if ((*this)[i].end() == end) return i;
  return -1;
}

std::pair<int, int> PaneSearch::onLines(std::int64_t from, std::int64_t to) const {
  const int first = firstFrom({from - (spanLines_ - 1), 0});
  const int last = firstFrom({to + 1, 0});
  return {first, std::max(first, last)};
}

std::pair<int, int> PaneSearch::ColumnsOn(const PaneMatch& match, std::int64_t line, int length) {
  const std::int64_t last = match.line + match.endLines;
  if (line < match.line || line > last) return {0, 0};
  if (match.endLines == 0)
    return {std::min(match.column, length), std::min(match.endColumn, length)};
  const int first = line == match.line ? match.column : kLabelLength;
  const int end = line == last ? match.endColumn : kHexEnd;
  return {std::min(first, length), std::min(end, length)};
}

QString PaneSearch::MatchedText(const PaneText& text, const PaneMatch& match) {
  if (!match.bytes) return text.joinedRange(match.start(), match.end(), u"\n");
  QStringList bytes;
  for (std::int64_t l = match.line; l <= match.line + match.endLines; ++l) {
    const QString& line = text.line(l);
    const auto [first, end] = ColumnsOn(match, l, static_cast<int>(line.size()));
    for (const QString& word : line.mid(first, end - first).split(u' ', Qt::SkipEmptyParts))
      if (word != QLatin1String("|")) bytes.append(word);
  }
  return bytes.join(u' ');
}

}  // namespace tarvelin
