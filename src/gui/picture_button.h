// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <QPushButton>

namespace tarvelin {

// A push button that shows its picture above its caption; the picture is
// greyed while the button is disabled.
class PictureButton : public QPushButton {
 public:
  PictureButton(const QString& text, const QIcon& icon, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvelin
