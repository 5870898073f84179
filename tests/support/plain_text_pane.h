// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <functional>

#include <QList>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>

#include "gui/packet_pane/text_pane.h"

namespace tarvelin {

// The packet pane over a stock QPlainTextEdit: a plain multi-line text box
// that the user may type in, vertical scroll bar only, long lines wrapped,
// fixed-pitch font. Appends at the end and keeps at most kMaxLines lines.
class PlainTextPane : public TextPane {
 public:
  explicit PlainTextPane(QWidget* parent);
  ~PlainTextPane() override;

  QWidget* widget() override;
  void appendText(const QString& text) override;
  void clear() override;
  void setText(const QString& text) override;
  QString text() const override;
  // After the edit box's own entries.
  void addContextAction(QAction* action) override;
  void setChangeHandler(std::function<void()> handler) override;

  QPlainTextEdit* edit() const { return edit_; }

 private:
  void scrollToEnd();
  QPointer<QPlainTextEdit> edit_;
  QList<QPointer<QAction>> contextActions_;
  QMetaObject::Connection changeHandler_;
};

}  // namespace tarvelin
