// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/packet_pane/packet_pane_accessible.h"

#include <algorithm>

#include "gui/packet_pane/packet_pane.h"

namespace tarvelin {

namespace {

// A few lines of the pane as a text of their own, so Qt's boundary search
// (characters, words, lines) looks at the lines around an offset instead of
// the whole pane.
class TextWindow : public QAccessibleTextInterface {
 public:
  explicit TextWindow(QString text) : text_(std::move(text)) {}
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return text_.mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(text_.size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = *end = 0;
    return {};
  }

 private:
  QString text_;
};

template <typename Search>
QString SearchAround(const PacketPane* pane, int offset, int* startOffset, int* endOffset,
                     Search search) {
  const int count = pane->characterCount();
  offset = std::clamp(offset, 0, count);
  int start = pane->lineStart(offset);
  if (start >= 2) start = pane->lineStart(start - 2);
  int end = pane->lineEnd(offset);
  if (end + 2 <= count) end = pane->lineEnd(end + 2);
  TextWindow window(pane->textRange(start, end));
  int a = 0, b = 0;
  QString found = search(window, offset - start, &a, &b);
  *startOffset = a + start;
  *endOffset = b + start;
  return found;
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* pane = qobject_cast<PacketPane*>(object)) return new PacketPaneAccessible(pane);
  return nullptr;
}

}  // namespace

void InstallPacketPaneAccessibility() { QAccessible::installFactory(Factory); }

PacketPaneAccessible::PacketPaneAccessible(PacketPane* pane)
    : QAccessibleWidget(pane, QAccessible::EditableText) {}

PacketPane* PacketPaneAccessible::pane() const { return static_cast<PacketPane*>(widget()); }

void* PacketPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface)
    return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString PacketPaneAccessible::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Value) return pane()->text();
  return QAccessibleWidget::text(kind);
}

QAccessible::State PacketPaneAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.editable = true;
  s.multiLine = true;
  s.selectableText = true;
  return s;
}

void PacketPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !pane()->hasSelection()) return;
  *startOffset = std::min(pane()->cursorPosition(), pane()->anchorPosition());
  *endOffset = std::max(pane()->cursorPosition(), pane()->anchorPosition());
}

int PacketPaneAccessible::selectionCount() const { return pane()->hasSelection() ? 1 : 0; }

void PacketPaneAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void PacketPaneAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) pane()->setCursorPosition(pane()->cursorPosition());
}

void PacketPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex == 0) pane()->setSelection(startOffset, endOffset);
}

int PacketPaneAccessible::cursorPosition() const { return pane()->cursorPosition(); }

void PacketPaneAccessible::setCursorPosition(int position) { pane()->setCursorPosition(position); }

QString PacketPaneAccessible::text(int startOffset, int endOffset) const {
  return pane()->textRange(startOffset, endOffset);
}

QString PacketPaneAccessible::textBeforeOffset(int offset,
                                               QAccessible::TextBoundaryType boundaryType,
                                               int* startOffset, int* endOffset) const {
  if (boundaryType == QAccessible::NoBoundary) {
    *startOffset = *endOffset = -1;
    return {};
  }
  return SearchAround(pane(), offset, startOffset, endOffset,
                      [&](const TextWindow& w, int at, int* a, int* b) {
                        return w.QAccessibleTextInterface::textBeforeOffset(at, boundaryType, a, b);
                      });
}

QString PacketPaneAccessible::textAfterOffset(int offset,
                                              QAccessible::TextBoundaryType boundaryType,
                                              int* startOffset, int* endOffset) const {
  if (boundaryType == QAccessible::NoBoundary) {
    *startOffset = *endOffset = -1;
    return {};
  }
  return SearchAround(pane(), offset, startOffset, endOffset,
                      [&](const TextWindow& w, int at, int* a, int* b) {
                        return w.QAccessibleTextInterface::textAfterOffset(at, boundaryType, a, b);
                      });
}

QString PacketPaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const {
  if (boundaryType == QAccessible::NoBoundary) {
    *startOffset = 0;
    *endOffset = characterCount();
    return pane()->text();
  }
  return SearchAround(pane(), offset, startOffset, endOffset,
                      [&](const TextWindow& w, int at, int* a, int* b) {
                        return w.QAccessibleTextInterface::textAtOffset(at, boundaryType, a, b);
                      });
}

int PacketPaneAccessible::characterCount() const { return pane()->characterCount(); }

QRect PacketPaneAccessible::characterRect(int offset) const {
  QRect rect = pane()->characterRect(offset);
  return QRect(pane()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int PacketPaneAccessible::offsetAtPoint(const QPoint& point) const {
  QPoint local = pane()->viewport()->mapFromGlobal(point);
  if (!pane()->viewport()->rect().contains(local)) return -1;
  return pane()->offsetAt(local);
}

void PacketPaneAccessible::scrollToSubstring(int startIndex, int) {
  pane()->scrollToOffset(startIndex);
}

QString PacketPaneAccessible::attributes(int, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}

void PacketPaneAccessible::deleteText(int startOffset, int endOffset) {
  pane()->replaceRange(startOffset, endOffset, QStringView());
}

void PacketPaneAccessible::insertText(int offset, const QString& text) {
  pane()->replaceRange(offset, offset, text);
}

void PacketPaneAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  pane()->replaceRange(startOffset, endOffset, text);
}

}  // namespace tarvelin
