// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/picture_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace tarvelin {

PictureButton::PictureButton(const QString& text, const QIcon& icon, QWidget* parent)
    : QPushButton(icon, text, parent) {}

void PictureButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  const QIcon picture = option.icon;
  option.text.clear();
  option.icon = QIcon();
  painter.drawControl(QStyle::CE_PushButton, option);

  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const QSize pictureSize = iconSize();
  const int textHeight = fontMetrics().height();
  const int gap = 2;
  int top = area.top() + (area.height() - pictureSize.height() - gap - textHeight) / 2;
  if (top < area.top()) top = area.top();
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  const QPixmap pixmap = picture.pixmap(pictureSize, devicePixelRatio(), mode);
  painter.drawPixmap(area.left() + (area.width() - pictureSize.width()) / 2, top, pixmap);
  const QRect textArea(area.left(), top + pictureSize.height() + gap, area.width(), textHeight);
  painter.drawItemText(textArea, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                       caption, QPalette::ButtonText);
}

}  // namespace tarvelin
