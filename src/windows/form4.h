#pragma once

#include <QDialog>

namespace tarvelin {

// The information window.
class TForm4 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent = nullptr);
};

// The program-wide information window; created at start, hidden.
extern TForm4* Form4;

}  // namespace tarvelin
