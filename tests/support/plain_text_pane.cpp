// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/plain_text_pane.h"

#include <memory>
#include <utility>

#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace tarvelin {

namespace {

// Line ends as the document keeps them: CR LF and a lone CR become LF.
QString ToDocumentText(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

PlainTextPane::PlainTextPane(QWidget* parent) : edit_(new QPlainTextEdit(parent)) {
  edit_->setObjectName(QStringLiteral("RichEdit1"));
  edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Reports would fill the undo history without end.
  edit_->setUndoRedoEnabled(false);
  edit_->setMaximumBlockCount(kMaxLines);

  edit_->setFont(PaneFont());
}

PlainTextPane::~PlainTextPane() { delete edit_.data(); }

QWidget* PlainTextPane::widget() { return edit_; }

void PlainTextPane::appendText(const QString& text) {
  QTextCursor cursor(edit_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(ToDocumentText(text));
  scrollToEnd();
}

void PlainTextPane::clear() { edit_->clear(); }

void PlainTextPane::setText(const QString& text) { edit_->setPlainText(ToDocumentText(text)); }

QString PlainTextPane::text() const {
  QString text = edit_->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text;
}

void PlainTextPane::addContextAction(QAction* action) {
  if (contextActions_.isEmpty()) {
    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit_, &QWidget::customContextMenuRequested, edit_, [this](QPoint at) {
      const std::unique_ptr<QMenu> menu(edit_->createStandardContextMenu(at));
      for (const QPointer<QAction>& added : contextActions_) {
        if (added) menu->addAction(added);
      }
      menu->exec(edit_->viewport()->mapToGlobal(at));
    });
  }
  contextActions_.append(action);
}

void PlainTextPane::setChangeHandler(std::function<void()> handler) {
  QObject::disconnect(changeHandler_);
  changeHandler_ = {};
  if (handler) {
    changeHandler_ =
        QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, std::move(handler));
  }
}

void PlainTextPane::scrollToEnd() {
  QScrollBar* bar = edit_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

}  // namespace tarvelin
