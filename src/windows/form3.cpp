#include "windows/form3.h"

namespace tarvelin {

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName("Form3");
  setWindowTitle(QString::fromUtf8("Помощь"));
}

}  // namespace tarvelin
