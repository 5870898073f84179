// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <functional>

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;

namespace tarvelin {

// The program's web address, shown by the information window and opened from
// it: the build's TARVELIN_WEB_ADDRESS, or when that is empty the README as a
// file URL: the source tree's for a program in the build tree, else the one
// installed beside the program under share/doc/tarvelin/. `programDir` is the
// folder of the executable, QCoreApplication::applicationDirPath() when empty.
QString ProgramWebAddress(const QString& programDir = QString());

// The information window: the program's name, version and web address.
// Created once, hidden when closed.
class TForm4 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent = nullptr);

  // How the link opens an address with the default browser; an empty
  // function restores the desktop's own (QDesktopServices::openUrl).
  void setOpenUrl(std::function<void(const QString&)> openUrl);

  // The address the link shows and opens, ProgramWebAddress() at first. One
  // too long for the window shows cut in the middle ("file:///usr/…/README.md"),
  // whole in the link's tool tip and accessible name.
  void setWebAddress(const QString& address);
  const QString& webAddress() const { return address_; }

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
  QString address_;
};

// The program-wide information window; created at start, hidden.
extern TForm4* Form4;

}  // namespace tarvelin
