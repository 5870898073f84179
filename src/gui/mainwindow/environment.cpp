// The main window's view of the real system.
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "gui/mainwindow/form1.h"
#include "platform/helper_source.h"
#include "platform/home_directory.h"
#include "platform/host_name.h"
#include "platform/interfaces.h"
#include "platform/local_address.h"
#include "platform/tcp_table.h"

namespace tarvelin {

namespace {

void MessageBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QStringLiteral("Tarvelin"), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace

Form1Environment Form1Environment::System() {
  Form1Environment env;
  env.getLocalIP = [] { return GetLocalIP(); };
  env.resolveHostName = [](const std::string& address) { return ReverseLookup(address); };
  env.listInterfaces = [] { return InterfaceList(ReadNetworkInterfaces()); };
  env.sourceFactory = []() -> std::unique_ptr<DatagramSource> {
    // The capture itself runs in tarvelin-capture, which holds the right to capture.
    return std::make_unique<HelperSource>();
  };
  // Without a home folder the log cannot be created, and says so at Start.
  const std::string home = HomeDirectory();
  env.logPath = home.empty() ? std::string() : home + "/KVR.log";
  env.readTcpTable = [] { return ReadTcpTable(); };
  env.processImagePath = [](int pid) { return ProcessImagePath(pid); };
  env.showMessage = [](const QString& text) { MessageBox(QMessageBox::NoIcon, text); };
  env.showError = [](const QString& text) { MessageBox(QMessageBox::Critical, text); };
  env.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
  return env;
}

}  // namespace tarvelin
