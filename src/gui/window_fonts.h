#pragma once

#include <QFont>

namespace tarvelin {

// "MS Sans Serif" where it exists, else a sans-serif face of the same kind.
QFont SansFont(int pixelSize, bool bold = false);

}  // namespace tarvelin
