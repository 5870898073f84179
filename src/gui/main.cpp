// Tarvelin: the windowed program.
#include <QApplication>

#include "gui/application.h"
#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/packet_pane_accessible.h"
#include "gui/windows/form3.h"
#include "gui/windows/form4.h"
#include "platform/local_time.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  tarvelin::SetUpApplication();
  tarvelin::LongTimeFormat();  // the locale's time form, read once at start
  tarvelin::InstallPacketPaneAccessibility();

  int status = 0;
  {
    tarvelin::TForm1 form1(tarvelin::Form1Environment::System());
    tarvelin::Form4 = new tarvelin::TForm4(&form1);
    tarvelin::Form3 = new tarvelin::TForm3(&form1);
    tarvelin::Form4->hide();
    tarvelin::Form3->hide();
    form1.showMaximized();
    status = application.exec();
    tarvelin::Form3 = nullptr;  // owned by the main window, which goes now
    tarvelin::Form4 = nullptr;
  }
  return status;
}
