// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace tarvelin::test {

// Runs `inspect` on the modal window once one is shown (looked for every few
// milliseconds, for at most five seconds), then closes that window unless
// `inspect` has closed it. For the tests of modal windows: arm it, then start
// the modal display, which returns once the window is closed.
inline void WhenModalShown(std::function<void(QWidget*)> inspect) {
  auto* timer = new QTimer(qApp);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect = std::move(inspect), deadline] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
      timer->stop();
      inspect(modal);
      if (modal->isVisible()) modal->close();
      timer->deleteLater();
    } else if (std::chrono::steady_clock::now() > deadline) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(5);
}

}  // namespace tarvelin::test
