#include "windows/form4.h"

namespace tarvelin {

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle(QString::fromUtf8("Информация"));
}

}  // namespace tarvelin
