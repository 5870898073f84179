// SPDX-License-Identifier: GPL-2.0-or-later
// Entry of the window tests: a QApplication on the offscreen platform, then GoogleTest.
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>

#include "gui/application.h"
#include "gui/packet_pane/packet_pane_accessible.h"

int main(int argc, char* argv[]) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The windows' tests read the texts the windows are written in, whatever
  // language the user running them prefers (window_language_test covers the
  // choice itself).
  setenv("LANGUAGE", "ru", 1);
  QApplication application(argc, argv);
  tarvelin::SetUpApplication();                // as the program does
  tarvelin::InstallPacketPaneAccessibility();  // as the program does at start
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
