#pragma once

#include <functional>

#include <QDialog>

class QGroupBox;
class QLabel;

namespace tarvelin {

// The program's web address, shown by the information window and opened from it.
inline constexpr char kProgramWebAddress[] = "https://tarvelin.example.org/";

// The information window: the program's name, version and web address.
// Created once, hidden when closed.
class TForm4 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent = nullptr);

  // How the link opens an address with the default browser; an empty
  // function restores the desktop's own (QDesktopServices::openUrl).
  void setOpenUrl(std::function<void(const QString&)> openUrl);

  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label6 = nullptr;  // the link -> Label6Click
  QLabel* Label7 = nullptr;

 public slots:
  void Label6Click();  // opens the program's web address

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QString&)> openUrl_;
};

// The program-wide information window; created at start, hidden.
extern TForm4* Form4;

}  // namespace tarvelin
