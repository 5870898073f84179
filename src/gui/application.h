#pragma once

namespace tarvelin {

// The program's names and icon, set on the QApplication once it exists.
void SetUpApplication();

}  // namespace tarvelin
