// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/windows/remote_capture_dialog.h"

#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvelin {

namespace {

QLineEdit* Field(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

}  // namespace

RemoteCaptureDialog::RemoteCaptureDialog(const QStringList& recent, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("RemoteCaptureDialog"));
  setWindowTitle(tr("Удалённый захват"));
  auto* layout = new QVBoxLayout(this);
  auto* explanation =
      new QLabel(tr("Захват на другом компьютере через ssh: вход без пароля (ключи, агент и "
                    "~/.ssh/config), трафик самого сеанса SSH не захватывается."),
                 this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  auto* form = new QFormLayout;
  RecentTargets = new QComboBox(this);
  RecentTargets->setObjectName(QStringLiteral("RecentTargets"));
  RecentTargets->addItems(recent.mid(0, kRemoteTargetsKept));
  RecentTargets->setCurrentIndex(-1);
  RecentTargets->setEnabled(RecentTargets->count() > 0);
  form->addRow(tr("&Недавние:"), RecentTargets);
  HostEdit = Field(this, "HostEdit");
  form->addRow(tr("&Компьютер:"), HostEdit);
  UserEdit = Field(this, "UserEdit");
  UserEdit->setPlaceholderText(tr("как решит ssh"));
  form->addRow(tr("&Пользователь:"), UserEdit);
  PortEdit = Field(this, "PortEdit");
  PortEdit->setPlaceholderText(tr("как решит ssh"));
  form->addRow(tr("П&орт:"), PortEdit);
  InterfaceEdit = Field(this, "InterfaceEdit");
  InterfaceEdit->setPlaceholderText(tr("тот, по которому идёт сеанс SSH"));
  form->addRow(tr("&Интерфейс:"), InterfaceEdit);
  layout->addLayout(form);

  ProblemLabel = new QLabel(this);
  ProblemLabel->setObjectName(QStringLiteral("ProblemLabel"));
  ProblemLabel->setWordWrap(true);
  layout->addWidget(ProblemLabel);

  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  Buttons->button(QDialogButtonBox::Ok)->setText(tr("&Захватить"));
  layout->addWidget(Buttons);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(RecentTargets, &QComboBox::activated, this,
          [this](int index) { fillFrom(RecentTargets->itemText(index)); });
  for (QLineEdit* edit : {HostEdit, UserEdit, PortEdit, InterfaceEdit}) {
    connect(edit, &QLineEdit::textChanged, this, &RemoteCaptureDialog::check);
  }
  // The most recent is offered filled in.
  if (!recent.isEmpty()) {
    RecentTargets->setCurrentIndex(0);
    fillFrom(recent.front());
  }
  check();
}

std::optional<RemoteTarget> RemoteCaptureDialog::target(RemoteTargetProblem* problem) const {
  RemoteTargetProblem none = RemoteTargetProblem::kNone;
  RemoteTargetProblem& why = problem ? *problem : none;
  const std::string host = HostEdit->text().trimmed().toStdString();
  const std::string user = UserEdit->text().trimmed().toStdString();
  const std::string port = PortEdit->text().trimmed().toStdString();
  // Each field is read as its part of the address, and must be that part
  // alone: a '/' or '@' would move the text into another part.
  why = RemoteTargetProblem::kNone;
  if (host.empty()) {
    why = RemoteTargetProblem::kNoHost;
  } else if (host.find_first_of("/@[]") != std::string::npos) {
    why = RemoteTargetProblem::kBadHost;
  } else if (user.find('/') != std::string::npos) {
    why = RemoteTargetProblem::kBadUser;
  }
  if (why != RemoteTargetProblem::kNone) return std::nullopt;
  const bool ipv6 = host.find(':') != std::string::npos;
  const std::string address = std::string(kRemoteScheme) + (user.empty() ? "" : user + "@") +
                              (ipv6 ? "[" + host + "]" : host) + (port.empty() ? "" : ":" + port);
  std::optional<RemoteTarget> taken = ParseRemoteTarget(address, &why);
  if (taken) taken->interface = InterfaceEdit->text().trimmed().toStdString();
  return taken;
}

QStringList RemoteCaptureDialog::Remember(QStringList recent, const QString& address) {
  recent.removeAll(address);
  recent.prepend(address);
  while (recent.size() > kRemoteTargetsKept) recent.removeLast();
  return recent;
}

void RemoteCaptureDialog::fillFrom(const QString& address) {
  const auto target = ParseRemoteTarget(address.toStdString());
  if (!target) return;
  HostEdit->setText(QString::fromStdString(target->host));
  UserEdit->setText(QString::fromStdString(target->user));
  PortEdit->setText(target->port != 0 ? QString::number(target->port) : QString());
  InterfaceEdit->setText(QString::fromStdString(target->interface));
}

void RemoteCaptureDialog::check() {
  RemoteTargetProblem problem = RemoteTargetProblem::kNone;
  const bool good = target(&problem).has_value();
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(good);
  const char* why = RemoteTargetProblemReason(problem);
  ProblemLabel->setText(why ? QCoreApplication::translate("tarvelin-cli", why) : QString());
}

}  // namespace tarvelin
