// SPDX-License-Identifier: GPL-2.0-or-later
// The tool-bar buttons of the main window that open the help and information windows.
#include <QDialog>

#include "gui/mainwindow/form1.h"
#include "gui/windows/form3.h"
#include "gui/windows/form4.h"

namespace tarvelin {

namespace {

// Shows a secondary window modally; closing it only hides it.
void ShowModal(QDialog* window) {
  if (window->isMinimized()) window->showNormal();
  window->exec();
}

}  // namespace

void TForm1::BitBtn2Click() {
  if (Form3 == nullptr) Form3 = new TForm3();
  ShowModal(Form3);
}

void TForm1::BitBtn3Click() {
  if (Form4 == nullptr) Form4 = new TForm4();
  if (Env().openUrl) Form4->setOpenUrl(Env().openUrl);
  ShowModal(Form4);
}

}  // namespace tarvelin
