// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <QStringList>

#include "core/translation.h"

namespace tarvelin {

// The windows' language for the user's UI languages, first choice first, as
// QLocale::uiLanguages() gives them: the first one decides, by
// LanguageOfLocale (Russian for Russian and for the C/POSIX locale, English
// for every other).
Language WindowLanguage(const QStringList& uiLanguages);

// The program's names and icon, and its language, chosen by the system
// locale's UI languages (which honour LANGUAGE): in English, the translator
// of the catalogue is installed. Set on the QApplication once it exists.
void SetUpApplication();

}  // namespace tarvelin
