// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <QFont>

namespace tarvelin {

// A design size in pixels (the windows are designed at 120 dots per inch) on
// this screen, scaled as the main window scales its own.
int DesignPixels(int designPixels);

// "MS Sans Serif" where it exists, else a sans-serif face of the same kind.
QFont SansFont(int pixelSize, bool bold = false);

}  // namespace tarvelin
