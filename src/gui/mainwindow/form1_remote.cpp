// SPDX-License-Identifier: GPL-2.0-or-later
// A capture on another computer: "Удалённый захват…", and what the window
// shows while one runs. The connection list stays this computer's.
#include <optional>

#include <QAction>
#include <QLabel>

#include "core/remote_command.h"
#include "gui/mainwindow/form1.h"
#include "gui/windows/remote_capture_dialog.h"

namespace tarvelin {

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
  RemotePanel->show();
  RemoteListNote->setText(
      tr("Список соединений — этого компьютера; захват идёт на %1").arg(computer));
  RemoteListNote->show();
}

}  // namespace tarvelin
