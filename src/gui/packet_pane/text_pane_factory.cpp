// SPDX-License-Identifier: GPL-2.0-or-later
// The one place that chooses the widget behind the packet pane, and its font;
// what every pane does alike.
#include <QFontDatabase>
#include <QFontInfo>

#include "gui/packet_pane/packet_pane.h"

namespace tarvelin {

void TextPane::appendUtf8(std::initializer_list<std::string_view> parts) {
  QString text;
  for (const std::string_view part : parts) {
    text += QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
  }
  appendText(text);
}

PacketPane* CreateTextPane(QWidget* parent) {
  auto* pane = new PacketPane(parent);
  pane->setObjectName(QStringLiteral("RichEdit1"));
  pane->setAccessibleName(PacketPane::tr("Пакеты"));
  return pane;
}

QFont PaneFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                    QStringLiteral("DejaVu Sans Mono")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(15);
  if (!QFontInfo(font).fixedPitch()) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(15);
  }
  return font;
}

}  // namespace tarvelin
