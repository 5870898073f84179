// SPDX-License-Identifier: GPL-2.0-or-later
// A capture on another computer: "Удалённый захват…", and what the window
// shows while one runs. The connection list stays this computer's.
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>

#include "core/ip_address.h"
#include "core/remote_command.h"
#include "gui/mainwindow/form1.h"
#include "gui/windows/remote_capture_dialog.h"

namespace tarvelin {

void RemoteOwnAddresses::Set(const std::vector<std::string>& addresses) {
  Told told;
  for (const std::string& text : addresses) {
    if (ParseIpv4(text)) {
      told.ipv4.push_back(text);
    } else if (const auto ipv6 = ParseIpv6(text)) {
      told.ipv6.push_back(*ipv6);
    }
  }
  const std::lock_guard lock(mutex_);
  told_ = std::move(told);
}

std::optional<RemoteOwnAddresses::Told> RemoteOwnAddresses::Get() const {
  const std::lock_guard lock(mutex_);
  return told_;
}

std::optional<RemoteOwnAddresses::Told> TForm1::RemoteAddresses() const {
  if (!captureRemote_ || !remoteAddresses_) return std::nullopt;
  return remoteAddresses_->Get();
}

void TForm1::ShowRemoteAddresses() {
  const auto told = RemoteAddresses();
  if (!told) {
    RemotePanel->setToolTip(QString());
    return;
  }
  QStringList addresses;
  for (const std::string& ipv4 : told->ipv4) addresses << QString::fromStdString(ipv4);
  for (const Ipv6Address& ipv6 : told->ipv6) addresses << QString::fromStdString(Ipv6Text(ipv6));
  RemotePanel->setToolTip(
      addresses.isEmpty()
          ? tr("Адреса интерфейса там неизвестны (tcpdump их не сообщает): «Мои исходящие "
               "пакеты» не показывают ни одного пакета")
          : tr("«Мои исходящие пакеты» — пакеты с адресов интерфейса там: %1")
                .arg(addresses.join(QStringLiteral(", "))));
}

void TForm1::RemoteCaptureClick() {
  if (FSniffer != nullptr || !env_.remoteSourceFactory || !env_.chooseRemoteTarget) return;
  const QStringList recent = env_.loadRemoteTargets ? env_.loadRemoteTargets() : QStringList();
  const std::optional<RemoteTarget> chosen = env_.chooseRemoteTarget(recent);
  if (!chosen) return;
  if (env_.saveRemoteTargets) {
    env_.saveRemoteTargets(
        RemoteCaptureDialog::Remember(recent, QString::fromStdString(RemoteTargetText(*chosen))));
  }
  StartCapture(*chosen);
}

void TForm1::ShowRemoteCapture() {
  const bool remote = captureRemote_.has_value();
  // The sockets that name a datagram's program are this computer's.
  ProcessesAction->setEnabled(!remote);
  if (remote) {
    ProgramPacketsAction->setEnabled(false);
    ShowAllPrograms();
  } else {
    ProgramPacketsAction->setEnabled(SelectedProgram().has_value());
  }
  RemoteCaptureAction->setEnabled(FSniffer == nullptr && env_.remoteSourceFactory);
  if (!remote) {
    RemotePanel->hide();
    RemotePanel->clear();
    RemotePanel->setToolTip(QString());
    RemoteListNote->hide();
    return;
  }
  const QString computer = QString::fromStdString(RemoteTargetText([this] {
    RemoteTarget target = *captureRemote_;
    target.interface.clear();
    return target;
  }()));
  const QString interface = captureRemote_->interface.empty()
                                ? tr("тот, по которому идёт сеанс SSH")
                                : QString::fromStdString(captureRemote_->interface);
  RemotePanel->setText(tr("Захват на %1, интерфейс %2").arg(computer, interface));
  ShowRemoteAddresses();
  RemotePanel->show();
  RemoteListNote->setText(
      tr("Список соединений — этого компьютера; захват идёт на %1").arg(computer));
  RemoteListNote->show();
}

}  // namespace tarvelin
