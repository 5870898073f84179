#pragma once

#include <QDialog>

namespace tarvelin {

// The help window.
class TForm3 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);
};

// The program-wide help window; created at start, hidden.
extern TForm3* Form3;

}  // namespace tarvelin
