// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/packet_pane/pane_clipboard.h"

#include <utility>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

namespace tarvelin {

namespace {

// The copied lines, joined with LF when first asked for.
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

void CopySelection(const PaneText& text) {
  if (!text.hasSelection()) return;
  const PanePosition from = text.selectionStart();
  const PanePosition to = text.selectionEnd();
  QStringList lines;
  lines.reserve(to.line - from.line + 1);
  for (std::int64_t l = from.line; l <= to.line; ++l) {
    const QString& line = text.line(l);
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

void CopyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace tarvelin
