// SPDX-License-Identifier: GPL-2.0-or-later
// Capture files in the main window: reading one (Ctrl+O, a file dropped on the
// window, the command line) and saving the frames of the reports shown as pcap.
#include <string>

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "capture/capture_file.h"
#include "capture/pcap_file_writer.h"
#include "core/log_format.h"
#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/system_error.h"

namespace tarvelin {

namespace {

// The first local file among the URLs dropped, or the empty text.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return QString();
}

// While a capture runs no file is opened: the box says why, and nothing else happens.
void SayThatACaptureRuns(const Form1Environment& env) {
  if (!env.showMessage) return;
  env.showMessage(QCoreApplication::translate(
      "tarvelin::TForm1",
      "Идёт захват пакетов, файл не открыт. Остановите захват кнопкой «Стоп» "
      "и откройте файл снова."));
}

}  // namespace

void TForm1::BuildFileActions() {
  OpenAction = new QAction(tr("Открыть файл захвата…"), this);
  OpenAction->setObjectName(QStringLiteral("OpenAction"));
  OpenAction->setShortcut(QKeySequence::Open);
  connect(OpenAction, &QAction::triggered, this, &TForm1::ChooseCaptureFile);
  addAction(OpenAction);

  SaveAction = new QAction(tr("Сохранить пакеты…"), this);
  SaveAction->setObjectName(QStringLiteral("SaveAction"));
  SaveAction->setShortcut(QKeySequence::Save);
  connect(SaveAction, &QAction::triggered, this, &TForm1::SavePackets);
  addAction(SaveAction);

  RichEdit1->addContextAction(SaveAction);
  // Frames leave with their reports: at the pane's bound, and when it is cleared.
  RichEdit1->setChangeHandler([this] { SyncShownFrames(); });
  setAcceptDrops(true);
}

std::unique_ptr<DatagramSource> TForm1::TakeSource() {
  std::unique_ptr<DatagramSource> source;
  readingFile_ = nextSource_ != nullptr;
  if (nextSource_) {
    source = std::move(nextSource_);
  } else {
    // A live capture: "Мои исходящие пакеты" takes the interface's IPv6 addresses too.
    const std::string& where = ipv6OnlyInterface_.empty() ? shared.FLocalIP : ipv6OnlyInterface_;
    ownIpv6_ = env_.interfaceIpv6Addresses ? env_.interfaceIpv6Addresses(where)
                                           : std::vector<Ipv6Address>();
    if (!ipv6OnlyInterface_.empty()) {
      source = env_.interfaceSourceFactory(ipv6OnlyInterface_);
    } else if (env_.sourceFactory) {
      source = env_.sourceFactory();
    }
  }
  if (source) source->SetFamilies(CaptureFamilies());
  return source;
}

std::unique_ptr<DatagramSource> TForm1::TakeRemoteSource(const RemoteTarget& remote) {
  readingFile_ = false;
  ownIpv6_.clear();  // the other computer's addresses come from its helper
  remoteAddresses_ = std::make_shared<RemoteOwnAddresses>();
  std::unique_ptr<DatagramSource> source;
  if (env_.remoteSourceFactory) {
    source = env_.remoteSourceFactory(
        remote, [told = remoteAddresses_](const std::vector<std::string>& addresses) {
          told->Set(addresses);
        });
  }
  if (source) source->SetFamilies(CaptureFamilies());
  return source;
}

void TForm1::OpenCaptureFile(const QString& path) {
  if (FSniffer != nullptr) {
    SayThatACaptureRuns(env_);
    return;
  }
  // Read like any capture: through a capture thread and ShowPacket, until the
  // file ends or Stop is pressed.
  auto source = std::make_unique<CaptureFileSource>(QFile::encodeName(path).toStdString(),
                                                    /*filesOnly=*/true);
  // The programs a pcapng file names, for the Process line and the program filter.
  source->ReadProcesses(true);
  nextSource_ = std::move(source);
  StartCapture();
  nextSource_.reset();  // not taken when no capture could start
}

void TForm1::ChooseCaptureFile() {
  if (FSniffer != nullptr) {
    SayThatACaptureRuns(env_);  // before any dialog: nothing is asked
    return;
  }
  const QString path = env_.chooseCaptureFile ? env_.chooseCaptureFile() : QString();
  if (!path.isEmpty()) OpenCaptureFile(path);
}

void TForm1::FrameShown(const CapturedFrame* frame) {
  if (frame != nullptr) shownFrames_.Add(*frame, RichEdit1->lastLineNumber());
  SyncShownFrames();
}

void TForm1::SyncShownFrames() { shownFrames_.DropBefore(RichEdit1->firstLineNumber()); }

void TForm1::SavePackets() {
  SyncShownFrames();
  const auto count = static_cast<int>(shownFrames_.Size());
  if (count == 0) {
    if (env_.showMessage) {
      env_.showMessage(tr("В окне нет пакетов, сохранять нечего."));
    }
    return;
  }
  const QString path = env_.chooseSaveFile ? env_.chooseSaveFile(count) : QString();
  if (path.isEmpty()) return;
  const std::string file = QFile::encodeName(path).toStdString();
  bool rawIp = false;
  if (const int error = SavePcapFile(file, shownFrames_.Frames(), rawIp); error != 0) {
    if (env_.showError) {
      env_.showError(
          QString::fromStdString(ErrorBoxText(file + ": " + SystemErrorDescription(error))));
    }
    return;
  }
  if (!env_.showMessage) return;
  QString text = tr("Сохранено пакетов: %1\nФайл: %2").arg(count).arg(path);
  if (rawIp) {
    text += QLatin1Char('\n') + tr("Кадры с разными типами канального уровня сохранены как "
                                   "пакеты IP без заголовков канального уровня.");
  }
  env_.showMessage(text);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OpenCaptureFile(path);
}

}  // namespace tarvelin
