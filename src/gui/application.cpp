// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/application.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include "platform/translation.h"

namespace tarvelin {

Language WindowLanguage(const QStringList& uiLanguages) {
  return LanguageOfLocale(uiLanguages.isEmpty() ? std::string()
                                                : uiLanguages.first().toStdString());
}

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("tarvelin"));
  // No display name: the platform would add it to every window's title
  // ("Помощь — Tarvelin"); each window carries its own title, the main one
  // "Tarvelin".
  QApplication::setDesktopFileName(QStringLiteral("tarvelin"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tarvelin/tarvelin.png")));

  Language language = WindowLanguage(QLocale::system().uiLanguages());
  if (language == Language::kEnglish) {
    // The program carries its catalogue, compiled, among its resources.
    auto* english = new QTranslator(qApp);
    if (english->load(QStringLiteral(":/tarvelin/i18n/tarvelin_en.qm"))) {
      QApplication::installTranslator(english);
    } else {
      qWarning("tarvelin: the English catalogue cannot be read; the windows speak Russian");
      delete english;
      language = Language::kRussian;
    }
  }
  // What the program's own texts outside the windows say, in the same language.
  SetProgramLanguage(language);
}

}  // namespace tarvelin
