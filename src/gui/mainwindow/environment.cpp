// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's view of the real system.
#include <cstdlib>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

#include "capture/helper_source.h"
#include "gui/mainwindow/form1.h"
#include "gui/windows/remote_capture_dialog.h"
#include "platform/home_directory.h"
#include "platform/host_name.h"
#include "platform/interfaces.h"
#include "platform/local_address.h"
#include "platform/tcp_table.h"

namespace tarvelin {

namespace {

// Where the last file dialog was left; the home folder at first.
QString& LastFolder() {
  static QString folder = QDir::homePath();
  return folder;
}

void MessageBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QStringLiteral("Tarvelin"), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

QString ChooseFile(QFileDialog::AcceptMode mode, const QString& caption, const QString& filter) {
  QFileDialog dialog(QApplication::activeWindow(), caption, LastFolder(), filter);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  if (mode == QFileDialog::AcceptSave) {
    // A name typed without its suffix takes that of the filter chosen.
    dialog.setDefaultSuffix(QStringLiteral("pcap"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
      dialog.setDefaultSuffix(f.contains(QStringLiteral("*.pcapng")) ? QStringLiteral("pcapng")
                                                                     : QStringLiteral("pcap"));
    });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  LastFolder() = dialog.directory().absolutePath();
  return dialog.selectedFiles().front();
}

// The window's settings kept between runs: ~/.config/tarvelin/tarvelin.conf.
QSettings Settings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tarvelin"),
                   QStringLiteral("tarvelin"));
}

// Keeps a choice of the window for the next run; a save that fails is told.
void SaveSetting(const QString& key, const QVariant& value) {
  QSettings settings = Settings();
  settings.setValue(key, value);
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    MessageBox(
        QMessageBox::Warning,
        QCoreApplication::translate("tarvelin::TForm1", "Не удаётся сохранить настройки в файл %1")
            .arg(settings.fileName()));
  }
}

bool LoadSetting(const QString& key) { return Settings().value(key).toBool(); }

}  // namespace

Form1Environment Form1Environment::System() {
  Form1Environment env;
  env.getLocalIP = [] { return GetLocalIP(); };
  env.resolveHostName = [](const std::string& address) { return ReverseLookup(address); };
  env.listInterfaces = [] { return InterfaceList(ReadNetworkInterfaces()); };
  // Each frame is given the program of its datagram as it is read, whatever
  // the window shows of it: the Process line and the program filter may be
  // switched on at any time.
  env.sourceFactory = []() -> std::unique_ptr<DatagramSource> {
    // The capture itself runs in tarvelin-capture, which holds the right to capture.
    HelperSource::Options options;
    options.attributeProcesses = true;
    return std::make_unique<HelperSource>(options);
  };
  // Without a home folder the log cannot be created, and says so at Start.
  const std::string home = HomeDirectory();
  env.logPath = home.empty() ? std::string() : home + "/KVR.log";
  env.readTcpTable = [] { return ReadTcpTable(); };
  env.processImagePath = [](int pid) { return ProcessImagePath(pid); };
  env.showMessage = [](const QString& text) { MessageBox(QMessageBox::NoIcon, text); };
  env.showError = [](const QString& text) { MessageBox(QMessageBox::Critical, text); };
  env.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
  env.chooseCaptureFile = [] {
    return ChooseFile(
        QFileDialog::AcceptOpen,
        QCoreApplication::translate("tarvelin::TForm1", "Открыть файл захвата"),
        QCoreApplication::translate("tarvelin::TForm1",
                                    "Файлы захвата (*.pcap *.pcapng *.cap);;Все файлы (*)"));
  };
  env.chooseSaveFile = [](int datagrams) {
    // pcap, pcapng (which keeps frames of several link types as they are), all files.
    QStringList filters =
        QCoreApplication::translate("tarvelin::TForm1", "Файлы pcap (*.pcap);;Все файлы (*)")
            .split(QStringLiteral(";;"));
    filters.insert(1, QCoreApplication::translate("tarvelin::TForm1", "Файлы pcapng (*.pcapng)"));
    return ChooseFile(
        QFileDialog::AcceptSave,
        QCoreApplication::translate("tarvelin::TForm1", "Сохранить пакеты (%1) в файл pcap")
            .arg(datagrams),
        filters.join(QStringLiteral(";;")));
  };
  env.defaultIpv6Interface = [] { return DefaultIpv6RouteInterface(); };
  env.interfaceSourceFactory = [](const std::string& name) -> std::unique_ptr<DatagramSource> {
    HelperSource::Options options;
    options.interfaceName = name;
    options.attributeProcesses = true;
    return std::make_unique<HelperSource>(options);
  };
  env.interfaceIpv6Addresses = [](const std::string& addressOrName) {
    const auto name = IsDottedAddress(addressOrName) ? InterfaceForAddress(addressOrName)
                                                     : std::optional<std::string>(addressOrName);
    return name ? InterfaceIpv6Addresses(*name) : std::vector<Ipv6Address>();
  };
  env.loadIpv4Only = [] { return LoadSetting(QStringLiteral("capture/ipv4Only")); };
  env.saveIpv4Only = [](bool on) { SaveSetting(QStringLiteral("capture/ipv4Only"), on); };
  env.loadShowProcesses = [] { return LoadSetting(QStringLiteral("capture/showProcesses")); };
  env.saveShowProcesses = [](bool on) { SaveSetting(QStringLiteral("capture/showProcesses"), on); };
  // On another computer: the SSH client of TARVELIN_SSH (else ssh) runs the
  // helper there.
  env.remoteSourceFactory = [](const RemoteTarget& remote,
                               std::function<void(const std::vector<std::string>&)> onAddresses)
      -> std::unique_ptr<DatagramSource> {
    HelperSource::Options options;
    options.remote = remote;
    options.onAddresses = std::move(onAddresses);
    const char* ssh = std::getenv("TARVELIN_SSH");
    options.sshCommand = SshCommandWords(ssh ? ssh : "");
    return std::make_unique<HelperSource>(options);
  };
  env.chooseRemoteTarget = [](const QStringList& recent) -> std::optional<RemoteTarget> {
    RemoteCaptureDialog dialog(recent, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.target();
  };
  env.loadRemoteTargets = [] {
    return Settings().value(QStringLiteral("capture/remoteTargets")).toStringList();
  };
  env.saveRemoteTargets = [](const QStringList& targets) {
    SaveSetting(QStringLiteral("capture/remoteTargets"), targets);
  };
  return env;
}

}  // namespace tarvelin
