// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <QDialog>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace tarvelin {

// The help window: a short guide to the program. Created once, hidden when
// closed, shown modally again as it was left.
class TForm3 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);

  // The help text, one entry per line.
  static QStringList HelpLines();

  QGroupBox* GroupBox1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "Закрыть" -> BitBtn1Click

 public slots:
  void BitBtn1Click();  // closes the window
};

// The program-wide help window; created at start, hidden.
extern TForm3* Form3;

}  // namespace tarvelin
