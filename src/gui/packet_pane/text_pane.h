// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

#include <QFont>
#include <QString>

class QAction;
class QWidget;

namespace tarvelin {

// The packet pane of the main window. Texts cross this interface with CR LF
// (or LF) line ends; text() gives CR LF line ends.
class TextPane {
 public:
  virtual ~TextPane() = default;
  virtual QWidget* widget() = 0;
  // Appends `text` at the very end of what the pane holds (typed text included)
  // and follows the end. Keeps at most kMaxLines lines, dropping the oldest.
  virtual void appendText(const QString& text) = 0;
  // The same for the UTF-8 texts `parts`, one after the other, each decoded
  // on its own (a report and the line ends around it, as the capture made them).
  virtual void appendUtf8(std::initializer_list<std::string_view> parts);
  virtual void clear() = 0;
  virtual void setText(const QString& text) = 0;
  virtual QString text() const = 0;
  // Lines are numbered from the first line the pane ever held; those before
  // firstLineNumber() have left it (the oldest, dropped at the bound, or all,
  // cleared). A pane that does not number its lines gives 0 for both.
  virtual std::int64_t firstLineNumber() const { return 0; }
  virtual std::int64_t lastLineNumber() const { return 0; }
  // Adds `action` (which stays its owner's) to the end of the pane's context menu.
  virtual void addContextAction(QAction* action) = 0;
  // Runs `handler` after every change of the text: reports appended, the
  // oldest lines dropped at the bound, a clear, the user's typing. Replaces
  // the handler set before; an empty one runs nothing.
  virtual void setChangeHandler(std::function<void()> handler) = 0;

  static constexpr int kMaxLines = 200000;
};

// The pane's font: "Courier New" at 15 pixels where it exists, else another
// fixed-pitch face, so the dump columns stay aligned whatever is installed.
QFont PaneFont();

class PacketPane;

// The pane that the main window uses, created as a child of `parent` (which
// owns it) with the object name "RichEdit1" and the accessible name "Пакеты".
PacketPane* CreateTextPane(QWidget* parent);

}  // namespace tarvelin
