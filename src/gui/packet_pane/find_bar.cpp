#include "gui/packet_pane/find_bar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimerEvent>
#include <QToolButton>

#include "gui/packet_pane/packet_pane.h"

namespace tarvelin {

PaneFindBar::PaneFindBar(PacketPane* pane, QWidget* parent)
    : QWidget(parent),
      pane_(pane),
      edit_(new QLineEdit(this)),
      case_(new QCheckBox(QStringLiteral("Учитывать регистр"), this)),
      result_(new QLabel(this)),
      close_(new QToolButton(this)) {
  setObjectName(QStringLiteral("FindBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  auto* label = new QLabel(QStringLiteral("Найти:"), this);
  label->setBuddy(edit_);
  row->addWidget(label);
  row->addWidget(edit_, 1);
  row->addWidget(case_);
  row->addWidget(result_);
  row->addWidget(close_);

  edit_->setObjectName(QStringLiteral("FindEdit"));
  edit_->setAccessibleName(QStringLiteral("Найти"));
  edit_->installEventFilter(this);
  case_->setObjectName(QStringLiteral("FindCase"));
  case_->setAccessibleName(case_->text());
  result_->setObjectName(QStringLiteral("FindResult"));
  result_->setMinimumWidth(
      result_->fontMetrics().horizontalAdvance(QStringLiteral("000000 из 000000")));
  result_->setAccessibleDescription(QStringLiteral("Результат поиска"));
  close_->setObjectName(QStringLiteral("FindClose"));
  close_->setText(QStringLiteral("×"));
  close_->setAutoRaise(true);
  close_->setToolTip(QStringLiteral("Закрыть поиск"));
  close_->setAccessibleName(QStringLiteral("Закрыть поиск"));

  connect(edit_, &QLineEdit::textChanged, this, &PaneFindBar::queryChanged);
  connect(case_, &QCheckBox::toggled, this, &PaneFindBar::queryChanged);
  connect(close_, &QToolButton::clicked, this, &PaneFindBar::close);
  connect(pane_, &PacketPane::changed, this, &PaneFindBar::paneChanged);
  connect(pane_, &PacketPane::findRequested, this, &PaneFindBar::open);
  // F3 and Shift+F3 wherever the focus is in the window, while the bar shows.
  auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
  next->setContext(Qt::WindowShortcut);
  connect(next, &QShortcut::activated, this, &PaneFindBar::findNext);
  auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
  previous->setContext(Qt::WindowShortcut);
  connect(previous, &QShortcut::activated, this, &PaneFindBar::findPrevious);
  hide();
}

PaneFindBar::~PaneFindBar() = default;

void PaneFindBar::open() {
  const bool wasHidden = isHidden();
  show();
  edit_->setFocus(Qt::ShortcutFocusReason);
  edit_->selectAll();
  if (wasHidden && !search_.isEmpty()) {
    pane_->setSearch(&search_);
    queryChanged();
  }
}

void PaneFindBar::close() {
  hide();
  pane_->setSearch(nullptr);
  pane_->holdView(false);
  refresh_.stop();
  pane_->setFocus(Qt::OtherFocusReason);
}

bool PaneFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      close();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier)
        findPrevious();
      else
        findNext();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PaneFindBar::queryChanged() {
  search_.setQuery(edit_->text(), case_->isChecked());
  search_.update(pane_->model(), pane_->takeFirstChangedLine());
  pane_->setSearch(search_.isEmpty() ? nullptr : &search_);
  // The first match at or after the view, else the first of all.
  int index = search_.firstFrom({pane_->firstVisibleLine(), 0});
  if (index == search_.count()) index = 0;
  select(index);
}

void PaneFindBar::findNext() {
  if (isHidden()) return;
  refresh();
  if (search_.count() == 0) return;
  const PanePosition from = pane_->model().selectionStart();
  int index = search_.firstFrom({from.line, from.column + 1});
  select(index == search_.count() ? 0 : index);
}

void PaneFindBar::findPrevious() {
  if (isHidden()) return;
  refresh();
  if (search_.count() == 0) return;
  const int index = search_.firstFrom(pane_->model().selectionStart()) - 1;
  select(index < 0 ? search_.count() - 1 : index);
}

void PaneFindBar::select(int index) {
  if (index < 0 || index >= search_.count()) {
    // The match the bar selected before is not one now.
    if (selected_) pane_->setCursorPosition(pane_->cursorPosition());
    selected_ = false;
    pane_->holdView(false);
    pane_->viewport()->update();
  } else {
    const PaneMatch& match = search_[index];
    pane_->holdView(true);
    pane_->selectMatch(match.start(), match.end());
    selected_ = true;
  }
  showResult();
}

int PaneFindBar::currentIndex() const {
  const PaneText& text = pane_->model();
  if (!text.hasSelection()) return -1;
  const PanePosition start = text.selectionStart();
  const PanePosition end = text.selectionEnd();
  return search_.indexOf(
      {start.line, start.column, static_cast<int>(end.line - start.line), end.column});
}

void PaneFindBar::showResult() {
  QString shown;
  if (search_.isEmpty())
    shown.clear();
  else if (search_.count() == 0)
    shown = QStringLiteral("Не найдено");
  else
    shown = QStringLiteral("%1 из %2").arg(currentIndex() + 1).arg(search_.count());
  if (shown == result_->text()) return;
  result_->setText(shown);
  if (QAccessible::isActive()) {
    QAccessibleEvent ev(result_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
  }
}

void PaneFindBar::paneChanged() {
  if (isHidden() || search_.isEmpty() || refresh_.isActive()) return;
  refresh_.start(kRefreshInterval, this);
}

void PaneFindBar::timerEvent(QTimerEvent* event) {
  if (event->timerId() != refresh_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  refresh_.stop();
  refresh();
}

void PaneFindBar::refresh() {
  search_.update(pane_->model(), pane_->takeFirstChangedLine());
  if (currentIndex() < 0) pane_->holdView(false);
  pane_->viewport()->update();
  showResult();
}

}  // namespace tarvelin
