// The tool-bar buttons of the main window that open the help and information windows.
#include "mainwindow/form1.h"
#include "windows/form3.h"
#include "windows/form4.h"

namespace tarvelin {

void TForm1::BitBtn2Click() {
  if (Form3 == nullptr) Form3 = new TForm3();
  Form3->exec();
}

void TForm1::BitBtn3Click() {
  if (Form4 == nullptr) Form4 = new TForm4();
  Form4->exec();
}

}  // namespace tarvelin
