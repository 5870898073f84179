// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/packet_pane/find_bar.h"

#include <algorithm>

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimerEvent>
#include <QToolButton>

#include "gui/packet_pane/packet_pane.h"
#include "gui/packet_pane/pane_clipboard.h"

namespace tarvelin {

namespace {

// The line to show at the top when the view moves to a match on `line`: the
// first line of the match's report when it lies within half of the view's
// `rows`, else a few lines above the match.
std::int64_t ContextLine(const PaneText& text, std::int64_t line, int rows) {
  const std::int64_t limit = std::max(text.firstLine(), line - rows / 2);
  for (std::int64_t l = line; l >= limit; --l) {
    if (!text.line(l).startsWith(QLatin1String("Packet ID: "))) continue;
    // The report's rule of '=' above its packet number.
    return l > text.firstLine() && text.line(l - 1).startsWith(u'=') ? l - 1 : l;
  }
  return std::max(text.firstLine(), line - PaneFindBar::kContextLines);
}

QToolButton* BarButton(const char* name, const QString& text, const QString& title,
                       QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setAutoRaise(true);
  button->setToolTip(title);
  button->setAccessibleName(title);
  return button;
}

}  // namespace

PaneFindBar::PaneFindBar(PacketPane* pane, QWidget* parent)
    : QWidget(parent),
      pane_(pane),
      edit_(new QLineEdit(this)),
      case_(new QCheckBox(tr("Учитывать регистр"), this)),
      result_(new QLabel(this)),
      up_(BarButton("FindUp", QStringLiteral("▲"), tr("Найти выше"), this)),
      down_(BarButton("FindDown", QStringLiteral("▼"), tr("Найти ниже"), this)),
      close_(BarButton("FindClose", QStringLiteral("×"), tr("Закрыть поиск"), this)) {
  setObjectName(QStringLiteral("FindBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  auto* label = new QLabel(tr("Найти:"), this);
  label->setBuddy(edit_);
  row->addWidget(label);
  row->addWidget(edit_, 1);
  row->addWidget(up_);
  row->addWidget(down_);
  row->addWidget(case_);
  row->addWidget(result_);
  row->addWidget(close_);

  edit_->setObjectName(QStringLiteral("FindEdit"));
  edit_->setAccessibleName(tr("Найти"));
  edit_->installEventFilter(this);
  case_->setObjectName(QStringLiteral("FindCase"));
  case_->setAccessibleName(case_->text());
  result_->setObjectName(QStringLiteral("FindResult"));
  result_->setMinimumWidth(result_->fontMetrics().horizontalAdvance(
      tr("%1 из %2").arg(QStringLiteral("000000"), QStringLiteral("000000"))));
  result_->setAccessibleDescription(tr("Результат поиска"));
  // Tool tips: what each part does, with its keys.
  const auto keys = [](const QKeySequence& sequence) {
    return sequence.toString(QKeySequence::NativeText);
  };
  edit_->setToolTip(
      tr("Текст, который искать в отчётах (ниже: %1, выше: %2)")
          .arg(keys(QKeySequence(Qt::Key_F3)), keys(QKeySequence(Qt::SHIFT | Qt::Key_F3))));
  label->setToolTip(edit_->toolTip());
  case_->setToolTip(tr("Различать заглавные и строчные буквы"));
  result_->setToolTip(tr("Какое найденное выделено и сколько их всего"));

  connect(edit_, &QLineEdit::textChanged, this, &PaneFindBar::queryChanged);
  connect(case_, &QCheckBox::toggled, this, &PaneFindBar::queryChanged);
  connect(up_, &QToolButton::clicked, this, &PaneFindBar::findUp);
  connect(down_, &QToolButton::clicked, this, &PaneFindBar::findDown);
  connect(close_, &QToolButton::clicked, this, &PaneFindBar::close);
  connect(pane_, &PacketPane::changed, this, &PaneFindBar::paneChanged);
  connect(pane_, &PacketPane::cleared, this, &PaneFindBar::paneCleared);
  connect(pane_, &PacketPane::selectionMoved, this, &PaneFindBar::paneSelectionMoved);
  connect(pane_, &PacketPane::findRequested, this, &PaneFindBar::open);
  connect(pane_, &PacketPane::findNextRequested, this, &PaneFindBar::findNext);
  // Esc wherever the focus is in the bar.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &PaneFindBar::close);
  // F3 and Shift+F3 wherever the focus is in the window, the bar open or not:
  // the shortcuts belong to the pane, which always shows.
  auto* next = new QShortcut(QKeySequence(Qt::Key_F3), pane_);
  next->setContext(Qt::WindowShortcut);
  connect(next, &QShortcut::activated, this, &PaneFindBar::findNext);
  auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), pane_);
  previous->setContext(Qt::WindowShortcut);
  connect(previous, &QShortcut::activated, this, &PaneFindBar::findPrevious);
  hide();
}

PaneFindBar::~PaneFindBar() = default;

void PaneFindBar::reveal(bool focusEdit) {
  if (isHidden()) {
    QWidget::show();
    // The matches were not kept up to date while the bar was closed.
    search_.setQuery(edit_->text(), case_->isChecked());
    search_.update(pane_->model(), pane_->takeFirstChangedLine());
    pane_->setSearch(search_.isEmpty() ? nullptr : &search_);
  }
  if (focusEdit) {
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
  }
}

void PaneFindBar::open() {
  const bool wasHidden = isHidden();
  reveal(true);
  if (!wasHidden || search_.isEmpty()) return;
  const int current = currentIndex();
  if (current >= 0 && inView(search_[current])) {
    select(current);
    return;
  }
  upward_ = pane_->followsEnd();
  select(firstIndex(nullptr));
}

void PaneFindBar::close() {
  hide();
  pane_->setSearch(nullptr);
  refresh_.stop();
  letGo();
  pane_->setFocus(Qt::OtherFocusReason);
}

void PaneFindBar::letGo() {
  // A habitual Enter in the pane must not replace the match: the caret goes
  // to where it begins, with nothing selected.
  const PaneText& text = pane_->model();
  if (hasLast_ && text.hasSelection() && text.selectionStart() == last_.start() &&
      text.selectionEnd() == last_.end())
    pane_->setCursorPosition(text.offsetOf(last_.start()));
  holding_ = false;
  pane_->holdView(false);
}

bool PaneFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier)
        findPrevious();
      else
        findNext();
      return true;
    }
    // Ctrl+C with nothing selected in the box copies the match.
    if (key->matches(QKeySequence::Copy) && !edit_->hasSelectedText()) {
      const int current = currentIndex();
      if (current >= 0) CopyText(PaneSearch::MatchedText(pane_->model(), search_[current]));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PaneFindBar::queryChanged() {
  // A search made longer or shorter starts from the match the pane shows.
  const int current = currentIndex();
  const bool fromMatch = current >= 0 && inView(search_[current]);
  const PanePosition from = fromMatch ? search_[current].start() : PanePosition{};
  if (!fromMatch) upward_ = pane_->followsEnd();
  search_.setQuery(edit_->text(), case_->isChecked());
  search_.update(pane_->model(), pane_->takeFirstChangedLine());
  pane_->setSearch(search_.isEmpty() ? nullptr : &search_);
  select(firstIndex(fromMatch ? &from : nullptr));
}

int PaneFindBar::firstIndex(const PanePosition* from) const {
  const int count = search_.count();
  if (count == 0) return -1;
  if (upward_) {
    // The newest match, or the last at or before `from`.
    if (from == nullptr) return count - 1;
    const int before = search_.firstFrom({from->line, from->column + 1}) - 1;
    return before >= 0 ? before : count - 1;
  }
  // The first match at or after `from` or the view.
  const int after = search_.firstFrom(from ? *from : PanePosition{pane_->firstVisibleLine(), 0});
  return after < count ? after : 0;
}

void PaneFindBar::findNext() {
  if (isHidden()) {
    if (search_.isEmpty()) {
      open();
      return;
    }
    reveal(false);
  }
  step(!upward_);
}

void PaneFindBar::findPrevious() {
  if (isHidden()) {
    if (search_.isEmpty()) {
      open();
      return;
    }
    reveal(false);
  }
  step(upward_);
}

void PaneFindBar::findUp() { step(false); }

void PaneFindBar::findDown() { step(true); }

void PaneFindBar::step(bool down) {
  refresh();
  const int count = search_.count();
  if (count == 0) return;
  const int current = currentIndex();
  if (current < 0)
    select(nearest(down));
  else
    select(down ? (current + 1) % count : (current + count - 1) % count);
}

int PaneFindBar::nearest(bool down) const {
  const std::int64_t top = pane_->firstVisibleLine();
  const std::int64_t bottom = pane_->lastVisibleLine();
  const PanePosition caret = pane_->model().caret();
  PanePosition from = caret;
  if (caret.line < top || caret.line > bottom)
    from = down ? PanePosition{top, 0} : PanePosition{bottom + 1, 0};
  const int count = search_.count();
  const int after = search_.firstFrom(from);
  if (down) return after < count ? after : count - 1;
  return after > 0 ? after - 1 : 0;
}

void PaneFindBar::select(int index) {
  if (index < 0 || index >= search_.count()) {
    letGo();  // no match now
    pane_->viewport()->update();
  } else {
    last_ = search_[index];
    hasLast_ = true;
    holding_ = true;
    pane_->holdView(true);
    pane_->selectMatch(last_, ContextLine(pane_->model(), last_.line, pane_->visibleRows()));
  }
  showResult();
}

int PaneFindBar::currentIndex() const {
  if (!hasLast_) return -1;
  const PaneText& text = pane_->model();
  const bool on = text.hasSelection()
                      ? text.selectionStart() == last_.start() && text.selectionEnd() == last_.end()
                      : text.caret() == last_.start();
  return on ? search_.indexOf(last_.start(), last_.end()) : -1;
}

bool PaneFindBar::inView(const PaneMatch& match) const {
  return pane_->isInView(match.start(), match.end());
}

void PaneFindBar::showResult() {
  QString shown;
  if (search_.isEmpty()) {
    shown.clear();
  } else if (search_.count() == 0) {
    shown = tr("Не найдено");
  } else {
    const int current = currentIndex();
    shown = current < 0 ? tr("Всего: %1").arg(search_.count())
                        : tr("%1 из %2").arg(current + 1).arg(search_.count());
  }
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

void PaneFindBar::paneCleared() {
  // Nothing is current; the view follows the reports that come next.
  hasLast_ = false;
  if (!holding_) return;
  holding_ = false;
  pane_->holdView(false);
}

void PaneFindBar::paneSelectionMoved() {
  if (isHidden()) return;
  if (holding_ && currentIndex() < 0) {
    // The user went elsewhere in the pane: the view is theirs again.
    holding_ = false;
    pane_->holdView(false);
  }
  showResult();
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
  if (hasLast_ && last_.line < pane_->model().firstLine()) {
    // The match left the pane at its bound: on to the next one, or back to
    // following the end when there is none.
    hasLast_ = false;
    if (holding_) {
      if (search_.count() > 0) {
        select(0);
      } else {
        holding_ = false;
        pane_->followEnd();
      }
    }
  } else if (holding_ && currentIndex() < 0) {
    // The user went elsewhere in the pane.
    holding_ = false;
    pane_->holdView(false);
  }
  pane_->viewport()->update();
  showResult();
}

}  // namespace tarvelin
