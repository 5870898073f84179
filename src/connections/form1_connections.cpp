// The connection list and the scan bounds of the main window.
#include "mainwindow/form1.h"

namespace tarvelin {

void TForm1::BtnDopClick() {}

void TForm1::BitBtn5Click() {}

}  // namespace tarvelin
