// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <optional>

#include <QDialog>
#include <QStringList>

#include "core/remote_command.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace tarvelin {

// How many addresses of remote captures the window remembers.
inline constexpr int kRemoteTargetsKept = 10;

// "Удалённый захват…": the computer to capture on, through the SSH client.
// The fields are read as tarvelin -i ssh://[USER@]HOST[:PORT][/INTERFACE]
// reads its address; OK is offered while they make one, and the reason
// otherwise stands under them. The last captures' addresses are offered above.
class RemoteCaptureDialog : public QDialog {
  Q_OBJECT

 public:
  explicit RemoteCaptureDialog(const QStringList& recent, QWidget* parent = nullptr);

  // The computer the fields name, or nothing and why not.
  std::optional<RemoteTarget> target(RemoteTargetProblem* problem = nullptr) const;

  // `recent` with `address` at its head, once, and no more than kRemoteTargetsKept.
  static QStringList Remember(QStringList recent, const QString& address);

  QComboBox* RecentTargets = nullptr;
  QLineEdit* HostEdit = nullptr;
  QLineEdit* UserEdit = nullptr;
  QLineEdit* PortEdit = nullptr;
  QLineEdit* InterfaceEdit = nullptr;
  QLabel* ProblemLabel = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 private:
  void fillFrom(const QString& address);  // the fields from a remembered address
  void check();                           // OK and the reason, as the fields stand
};

}  // namespace tarvelin
