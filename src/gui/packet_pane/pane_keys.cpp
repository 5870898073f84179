// SPDX-License-Identifier: GPL-2.0-or-later
// The packet pane's keys: a table of caret movements, then the editing keys.
#include <QKeyEvent>
#include <QKeySequence>

#include "gui/packet_pane/packet_pane.h"

namespace tarvelin {

namespace {

bool IsControl(QChar c) { return c.unicode() < 32 || c.unicode() == 127; }

// Text that a key types into the pane, or nothing.
bool TypesText(const QKeyEvent* key, Qt::KeyboardModifiers barred) {
  return !key->text().isEmpty() && !IsControl(key->text().at(0)) && !(key->modifiers() & barred);
}

struct Movement {
  QKeySequence::StandardKey move;    // moves the caret
  QKeySequence::StandardKey select;  // moves it and keeps the anchor
  PaneMove to;
};

constexpr Movement kMovements[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, PaneMove::kNextChar},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, PaneMove::kPreviousChar},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, PaneMove::kNextWord},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, PaneMove::kPreviousWord},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, PaneMove::kNextRow},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, PaneMove::kPreviousRow},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PaneMove::kNextPage},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PaneMove::kPreviousPage},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, PaneMove::kStartOfLine},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, PaneMove::kEndOfLine},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
     PaneMove::kStartOfText},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, PaneMove::kEndOfText},
};

}  // namespace

bool PacketPane::isPaneKey(const QKeyEvent* key) const {
  // Editing keys belong to the pane while it has the focus.
  return TypesText(key, Qt::ControlModifier | Qt::AltModifier) ||
         key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
         key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll) ||
         key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
         key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
}

bool PacketPane::moveByKey(const QKeyEvent* key) {
  for (const Movement& m : kMovements) {
    const bool select = key->matches(m.select);
    if (select || key->matches(m.move)) {
      moveCaret(text_.moved(m.to, visibleRows()), select);
      return true;
    }
  }
  return false;
}

bool PacketPane::editByKey(const QKeyEvent* key) {
  if (key->matches(QKeySequence::Copy)) {
    copy();
  } else if (key->matches(QKeySequence::Cut)) {
    cut();
  } else if (key->matches(QKeySequence::Paste)) {
    paste();
  } else if (key->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (key->key() == Qt::Key_Backspace) {
    if (!hasSelection()) text_.setAnchor(text_.moved(PaneMove::kPreviousChar, 0));
    deleteSelection();
  } else if (key->matches(QKeySequence::Delete)) {
    if (!hasSelection()) text_.setAnchor(text_.moved(PaneMove::kNextChar, 0));
    deleteSelection();
  } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    insertAtCursor(u"\n");
  } else if (TypesText(key, Qt::ControlModifier)) {
    insertAtCursor(key->text());
  } else {
    return false;
  }
  return true;
}

}  // namespace tarvelin
