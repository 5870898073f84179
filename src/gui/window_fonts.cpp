// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/window_fonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace tarvelin {

int DesignPixels(int designPixels) {
  double scale = 0.8;  // 96 dots per inch when no screen tells
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    scale = screen->logicalDotsPerInchY() / 120.0;
  }
  return qRound(designPixels * scale);
}

QFont SansFont(int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

}  // namespace tarvelin
