#include "gui/application.h"

#include <QApplication>
#include <QIcon>

namespace tarvelin {

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("tarvelin"));
  // No display name: the platform would add it to every window's title
  // ("Помощь — Tarvelin"); each window carries its own title, the main one
  // "Tarvelin".
  QApplication::setDesktopFileName(QStringLiteral("tarvelin"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tarvelin/tarvelin.png")));
}

}  // namespace tarvelin
