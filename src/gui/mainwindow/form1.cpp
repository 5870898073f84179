// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/mainwindow/form1.h"

#include <cstdio>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/log_format.h"
#include "gui/mainwindow/show_packet.h"
#include "gui/packet_pane/find_bar.h"
#include "gui/packet_pane/packet_pane.h"
#include "gui/packet_pane/text_pane.h"
#include "gui/picture_button.h"
#include "gui/window_fonts.h"
#include "platform/output_file.h"
#include "platform/system_error.h"

namespace tarvelin {

TForm1* Form1 = nullptr;

namespace {

const QColor kMediumGrey(0xA0, 0xA0, 0xA4);
const QColor kSilver(0xC0, 0xC0, 0xC0);

QFont FontOf(QStringList families, QFont::StyleHint hint, int pixelSize, bool bold = false) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// A fixed background, with its fixed text colour: black, readable on the
// light greys whatever the desktop's colours; the controls inside take it.
void Fill(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::WindowText, Qt::black);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

TForm1::TForm1(Form1Environment env, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      env_(std::move(env)),
      wake_(std::make_shared<WakeEvent>()),
      calls_(std::make_shared<MainThreadCalls>([wake = wake_] { wake->Signal(); })) {
  Form1 = this;
  // The main thread serves the hand-offs when woken: one wake serves a run of
  // them, then input and painting have their turn.
  auto* handOffs = new QSocketNotifier(wake_->Fd(), QSocketNotifier::Read, this);
  connect(handOffs, &QSocketNotifier::activated, this, [this] {
    wake_->Clear();
    calls_->RunFor(kHandOffRunBudget, kHandOffRunGap);
  });
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    scale_ = screen->logicalDotsPerInchY() / 120.0;
  }
  BuildControls();
  FormCreate();
}

TForm1::~TForm1() {
  ShutdownCaptures();
  if (Form1 == this) Form1 = nullptr;
}

int TForm1::Px(int designPixels) const { return qRound(designPixels * scale_); }

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tarvelin"));
  setFont(SansFont(Px(14)));
  // The window fills the screen's available area, maximized by the window
  // manager or, without one, by its own geometry; the pane takes the room
  // beyond the fixed bands. It can be made smaller, down to where the scan
  // parameters still show whole, but never beyond the screen.
  QSize least(Px(980), Px(720));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    least = least.boundedTo(available.size());
    setGeometry(available);
  }
  setMinimumSize(least);

  auto* central = Named(new QWidget(this), "centralWidget");
  auto* bands = new QVBoxLayout(central);
  bands->setContentsMargins(0, 0, 0, 0);
  bands->setSpacing(0);
  setCentralWidget(central);
  BuildTitleStrip(bands);
  BuildToolBar(bands);
  BuildConnectionList(bands);

  // Work area: scan parameters on top, the text pane below.
  Panel3 = Named(new QFrame(central), "Panel3");
  auto* work = new QVBoxLayout(Panel3);
  work->setContentsMargins(0, 0, 0, 0);
  work->setSpacing(0);
  bands->addWidget(Panel3, 1);
  BuildScanParameters(work);
  BuildTextPane(work);
  BuildStatusBar();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  BuildFileActions();
  BuildMenuBar();
  SetToolTips();
  ConnectHandlers();
}

void TForm1::Place(QWidget* widget, int x, int y, int w, int h) const {
  widget->setGeometry(Px(x), Px(y), Px(w), Px(h));
}

// The title strip across the top.
void TForm1::BuildTitleStrip(QVBoxLayout* bands) {
  QWidget* central = centralWidget();
  // Title strip.
  StaticText1 = Named(new QLabel(QStringLiteral("Tarvelin"), central), "StaticText1");
  StaticText1->setAlignment(Qt::AlignCenter);
  StaticText1->setFrameStyle(QFrame::Box | QFrame::Plain);
  StaticText1->setFont(FontOf({QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"),
                               QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")},
                              QFont::SansSerif, Px(28)));
  {
    QPalette palette = StaticText1->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    StaticText1->setPalette(palette);
  }
  StaticText1->setFixedHeight(Px(49));
  bands->addWidget(StaticText1);
}

// The tool-bar panel: the process list, help, information and exit.
void TForm1::BuildToolBar(QVBoxLayout* bands) {
  QWidget* central = centralWidget();
  // Tool-bar panel.
  Panel1 = Named(new QFrame(central), "Panel1");
  Fill(Panel1, kMediumGrey);
  Panel1->setFixedHeight(Px(32));
  auto* toolRow = new QHBoxLayout(Panel1);
  toolRow->setContentsMargins(Px(3), Px(3), Px(3), Px(3));
  toolRow->setSpacing(Px(2));
  auto toolButton = [&](const char* name, const QString& caption) {
    auto* button = Named(new QPushButton(caption, Panel1), name);
    button->setFont(SansFont(Px(15), true));
    button->setFixedSize(Px(175), Px(26));
    toolRow->addWidget(button);
    return button;
  };
  Button1 = toolButton("Button1", tr("Cписок процессов"));
  BitBtn10 = toolButton("BitBtn10", tr("Помощь"));
  BitBtn11 = toolButton("BitBtn11", tr("Информация"));
  BitBtn12 = toolButton("BitBtn12", tr("&Выход"));
  toolRow->addStretch(1);
  bands->addWidget(Panel1);
}

// The connection list.
void TForm1::BuildConnectionList(QVBoxLayout* bands) {
  QWidget* central = centralWidget();
  // Connection list.
  ListView1 = Named(new QTreeWidget(central), "ListView1");
  ListView1->setColumnCount(6);
  ListView1->setHeaderLabels({tr("Процесс"), tr("Протокол"), tr("Локал.порт"), tr("Удал.порт"),
                              tr("Удал.адрес"), tr("Состояние")});
  const int columnWidths[6] = {250, 86, 98, 123, 148, 250};
  for (int i = 0; i < 6; ++i) ListView1->setColumnWidth(i, Px(columnWidths[i]));
  ListView1->setRootIsDecorated(false);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setSortingEnabled(true);
  ListView1->sortByColumn(0, Qt::AscendingOrder);
  ListView1->header()->setSectionsClickable(false);
  ListView1->header()->setSortIndicatorShown(false);  // the order is fixed, not the user's
  ListView1->header()->setStretchLastSection(false);
  ListView1->setFixedHeight(Px(240));
  ListView1->setAccessibleName(tr("Список процессов"));
  // Above the list while a capture runs on another computer: whose the list is.
  RemoteListNote = Named(new QLabel(central), "RemoteListNote");
  RemoteListNote->hide();
  bands->addWidget(RemoteListNote);
  bands->addWidget(ListView1);
}

// The scan parameters above the text pane: the filters, the log, display and
// totals groups, and the capture buttons.
void TForm1::BuildScanParameters(QVBoxLayout* work) {
  GroupBox1 = Named(new QGroupBox(tr("Параметры сканирования"), Panel3), "GroupBox1");
  Fill(GroupBox1, kSilver);
  {
    // Disabled captions stay readable on the silver background.
    QPalette palette = GroupBox1->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x60, 0x60, 0x60));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x60, 0x60, 0x60));
    GroupBox1->setPalette(palette);
  }
  GroupBox1->setFont(SansFont(Px(15)));
  GroupBox1->setFixedHeight(Px(240));
  work->addWidget(GroupBox1);
  BuildFilterOptions();
  BuildOptionGroups();
  BuildCaptureButtons();
}

// The four filters with their address boxes.
void TForm1::BuildFilterOptions() {
  cbInterfaces = Named(new QComboBox(GroupBox1), "cbInterfaces");
  cbInterfaces->setEditable(false);
  Place(cbInterfaces, 400, 0, 240, 24);
  cbInterfaces->setVisible(false);

  Edit1 = Named(new QLineEdit(GroupBox1), "Edit1");
  Place(Edit1, 400, 0, 149, 24);
  Edit1->setVisible(false);
  Edit1->setEnabled(false);

  const QFont radioFont = SansFont(Px(17));
  auto radio = [&](const char* name, const QString& caption, int y, int w) {
    auto* button = Named(new QRadioButton(caption, GroupBox1), name);
    button->setFont(radioFont);
    Place(button, 16, y, w, 28);
    return button;
  };
  auto edit = [&](const char* name, int x, int y) {
    auto* box = Named(new QLineEdit(GroupBox1), name);
    box->setMaxLength(std::numeric_limits<int>::max());  // no length limit
    Place(box, x, y, 149, 26);
    return box;
  };
  auto label = [&](const char* name, const QString& caption, int x, int y, int w) {
    auto* text = Named(new QLabel(caption, GroupBox1), name);
    Place(text, x, y, w, 26);
    text->setAlignment(Qt::AlignCenter);
    return text;
  };
  RadioButton1 = radio("RadioButton1", tr("Все пакеты"), 30, 300);
  RadioButton1->setChecked(true);
  RadioButton2 = radio("RadioButton2", tr("Мои исходящие пакеты "), 66, 300);
  RadioButton3 = radio("RadioButton3", tr("Пакеты с  IP "), 102, 180);
  Edit2 = edit("Edit2", 200, 103);
  Edit2->setAccessibleName(tr("Пакеты с IP"));
  Label2 = label("Label2", tr("на IP "), 352, 103, 70);
  Edit3 = edit("Edit3", 425, 103);
  Edit3->setAccessibleName(tr("на IP"));
  RadioButton5 = radio("RadioButton5", tr("Пакеты между "), 138, 180);
  Edit7 = edit("Edit7", 200, 139);
  Edit7->setAccessibleName(tr("Пакеты между"));
  Label6 = label("Label6", tr("и"), 352, 139, 70);
  Edit8 = edit("Edit8", 425, 139);
  Edit8->setAccessibleName(tr("и"));
}

// The save, display and totals groups.
void TForm1::BuildOptionGroups() {
  // Save group.
  GroupBox4 = Named(new QGroupBox(tr("Сохранение"), GroupBox1), "GroupBox4");
  Place(GroupBox4, 648, 12, 321, 79);
  CheckBox1 = Named(new QCheckBox(tr("Писать пакеты в ~/KVR.log"), GroupBox4), "CheckBox1");
  CheckBox1->setFont(SansFont(Px(17)));
  Place(CheckBox1, 10, 20, 305, 26);
  CheckBox3 = Named(new QCheckBox(tr("Заголовок IP"), GroupBox4), "CheckBox3");
  Place(CheckBox3, 10, 48, 145, 26);
  CheckBox3->setEnabled(false);
  CheckBox4 = Named(new QCheckBox(tr("Заголовок ТСР"), GroupBox4), "CheckBox4");
  Place(CheckBox4, 160, 48, 155, 26);
  CheckBox4->setEnabled(false);

  // Display group.
  GroupBox5 = Named(new QGroupBox(tr("Отображение"), GroupBox1), "GroupBox5");
  Fill(GroupBox5, kSilver);
  Place(GroupBox5, 648, 91, 321, 50);
  CheckBox2 = Named(new QCheckBox(tr("Показывать пакеты в окне"), GroupBox5), "CheckBox2");
  Place(CheckBox2, 10, 20, 305, 26);
  CheckBox2->setChecked(true);

  // Totals group.
  GroupBox2 = Named(new QGroupBox(tr("Общие итоги"), GroupBox1), "GroupBox2");
  Fill(GroupBox2, kSilver);
  Place(GroupBox2, 648, 141, 321, 86);
  Label3 = Named(new QLabel(tr("Время скан-я (сек)"), GroupBox2), "Label3");
  Place(Label3, 10, 22, 175, 26);
  Edit4 = Named(new QLineEdit(GroupBox2), "Edit4");
  Place(Edit4, 190, 22, 120, 26);
  Edit4->setReadOnly(true);
  Label4 = Named(new QLabel(tr("Общий трафик (байт)"), GroupBox2), "Label4");
  Place(Label4, 10, 52, 175, 26);
  Edit5 = Named(new QLineEdit(GroupBox2), "Edit5");
  Place(Edit5, 190, 52, 120, 26);
  Edit5->setReadOnly(true);
}

// Start, bounds and clear.
void TForm1::BuildCaptureButtons() {
  // Start, bounds and clear.
  Panel2 = Named(new QFrame(GroupBox1), "Panel2");
  Fill(Panel2, kMediumGrey);
  Place(Panel2, 4, 176, 641, 58);
  auto pictureButton = [&](const char* name, const QString& caption, QStyle::StandardPixmap icon,
                           int x) {
    auto* button = Named(new PictureButton(caption, style()->standardIcon(icon), Panel2), name);
    button->setFont(SansFont(Px(15), true));
    button->setIconSize(QSize(Px(20), Px(20)));
    Place(button, x, 4, 110, 50);
    return button;
  };
  BitBtn6 = pictureButton("BitBtn6", tr("Старт"), QStyle::SP_MediaPlay, 6);
  BitBtn8 = pictureButton("BitBtn8", tr("Границы"), QStyle::SP_FileDialogContentsView, 122);
  BitBtn9 = pictureButton("BitBtn9", tr("Очистить"), QStyle::SP_TrashIcon, 238);
}

// The text pane, with its find bar above it.
void TForm1::BuildTextPane(QVBoxLayout* work) {
  // Text pane. The window reaches it through RichEdit1 alone; the find bar
  // searches the pane that the window builds here.
  PacketPane* pane = CreateTextPane(Panel3);
  RichEdit1 = pane;
  {
    QFont paneFont = RichEdit1->widget()->font();
    paneFont.setPixelSize(Px(15));
    RichEdit1->widget()->setFont(paneFont);
  }
  work->addWidget(RichEdit1->widget(), 1);
  // Its find bar, directly above it: hidden, and taking no room, until Ctrl+F.
  FindBar = new PaneFindBar(pane, Panel3);
  work->insertWidget(work->indexOf(RichEdit1->widget()), FindBar);
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, FindBar,
          &PaneFindBar::open);
}

// The status bar's panels, and the loss panel after them.
void TForm1::BuildStatusBar() {
  // Status bar.
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(Px(28));
  Fill(StatusBar1, kSilver);
  const int panelWidths[5] = {150, 250, 30, 100, 50};
  for (int i = 0; i < 5; ++i) {
    auto* panel = new QLabel(StatusBar1);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedWidth(Px(panelWidths[i]));
    StatusBar1->addWidget(panel);
    StatusPanels[i] = panel;
  }
  // The kernel's loss count of the running capture; shown once it has lost something.
  LossPanel = new QLabel(StatusBar1);
  LossPanel->setObjectName(QStringLiteral("LossPanel"));
  LossPanel->setAlignment(Qt::AlignCenter);
  LossPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  LossPanel->setMinimumWidth(Px(150));
  StatusBar1->addWidget(LossPanel);
  LossPanel->hide();
  // The computer a remote capture runs on, and its interface; shown while it runs.
  RemotePanel = new QLabel(StatusBar1);
  RemotePanel->setObjectName(QStringLiteral("RemotePanel"));
  RemotePanel->setAlignment(Qt::AlignCenter);
  RemotePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusBar1->addWidget(RemotePanel);
  RemotePanel->hide();
  setStatusBar(StatusBar1);
}

void TForm1::ConnectHandlers() {
  connect(Button1, &QPushButton::clicked, this, &TForm1::BtnDopClick);
  connect(BitBtn10, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(BitBtn11, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(BitBtn12, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
  connect(BitBtn8, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
  connect(BitBtn9, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
  // Runs whenever the check mark changes, by a click or by the program.
  connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::FormCreate() {
  FLogOpened = 0;
  shared.FLocalIP = env_.getLocalIP ? env_.getLocalIP() : std::string();
  StatusPanels[0]->setText(tr("Мой компьютер: "));
  LookUpHostName();  // panel 1, filled when the answer comes
  StatusPanels[2]->setText(QStringLiteral("IP"));
  StatusPanels[3]->setText(QString::fromStdString(shared.FLocalIP));
  Edit1->setText(QString::fromStdString(shared.FLocalIP));
  // No IPv4 address of its own: the captures run on the interface of the
  // default IPv6 route, which the status bar names.
  if (shared.FLocalIP.empty() && env_.defaultIpv6Interface && env_.interfaceSourceFactory) {
    if (const auto name = env_.defaultIpv6Interface()) {
      ipv6OnlyInterface_ = *name;
      StatusPanels[3]->setText(tr("%1 (только IPv6)").arg(QString::fromStdString(*name)));
    }
  }
  shared.FPacketCount = 0;
  FillInterfaces();
}

void TForm1::LookUpHostName() {
  StatusPanels[1]->clear();
  if (!env_.resolveHostName || shared.FLocalIP.empty()) return;
  // A name server that does not answer holds the lookup for seconds: it runs
  // on a thread of its own, so the window shows at once. The answer comes in
  // through the hand-off, which the window stops serving before it goes: an
  // answer that comes later finds it closed and is dropped.
  try {
    std::thread([this, calls = calls_, resolve = env_.resolveHostName, address = shared.FLocalIP] {
      std::string name;
      try {
        name = resolve(address);
        calls->Synchronize(
            [this, &name] { StatusPanels[1]->setText(QString::fromStdString(name)); });
      } catch (...) {
        // No name, as for any failure of the lookup, or no window any more.
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the panel stays empty.
  }
}

std::string TForm1::ResolveHostName(const std::string& address) {
  return env_.resolveHostName ? env_.resolveHostName(address) : std::string();
}

void TForm1::FillInterfaces() {
  if (env_.listInterfaces) {
    for (const auto& item : env_.listInterfaces()) {
      cbInterfaces->addItem(QString::fromStdString(item.address + " - [" + item.description + "]"));
    }
  }
  if (cbInterfaces->count() > 0) {
    cbInterfaces->setCurrentIndex(0);
    return;
  }
  RichEdit1->setText(
      tr("Сетевые интерфейсы не обнаружены.\r\n"
         "Продолжение работы программы не возможно."));
  BitBtn6->setEnabled(false);
}

void TForm1::BitBtn1Click() { close(); }

void TForm1::BitBtn4Click() {
  RichEdit1->clear();
  ClearStatistics();
}

void TForm1::BitBtn6Click() {
  if (FSniffer == nullptr) {
    StartCapture();
  } else {
    StopCapture();
  }
}

void TForm1::StartCapture(std::optional<RemoteTarget> remote) {
  if (shutDown_) return;
  // A capture file's reading is no remote capture.
  if (!remote && !nextSource_) remote = env_.remoteTarget;
  // A stopped capture still waiting for its next datagram ends now, with its
  // helper and without a report: what comes next is the new capture's.
  for (TSnifferThread* stopped : live_) stopped->Interrupt();
  TSnifferThread* thread = nullptr;
  try {
    TSnifferThread::Hooks hooks;
    hooks.showPacket = [this](TSnifferThread& t) { ShowPacket(*this, t); };
    hooks.onTerminate = [this](TSnifferThread& t) { SnifferTerminated(t); };
    auto source = remote ? TakeRemoteSource(*remote) : TakeSource();
    thread = TSnifferThread::CreateSuspended(shared, *calls_, std::move(source), std::move(hooks));
    thread->ShowProcesses(ProcessesAction->isChecked() && !remote);
    // Every datagram of the new capture, and nothing of the earlier ones.
    ClearStatistics();
    thread->CountTraffic(&traffic_);
  } catch (const std::exception& error) {
    if (env_.showError) env_.showError(QString::fromStdString(ErrorBoxText(error.what())));
    return;
  }
  FSniffer = thread;
  live_.insert(thread);
  try {
    thread->Resume();
  } catch (const std::exception& error) {
    // The body never ran, so the object did not take over its own release.
    live_.erase(thread);
    FSniffer = nullptr;
    delete thread;
    if (env_.showError) env_.showError(QString::fromStdString(ErrorBoxText(error.what())));
    return;
  }
  SetInterfaceChoiceEnabled(false);
  captureRemote_ = std::move(remote);
  ShowRemoteCapture();
  BitBtn6->setText(tr("Стоп"));
  BitBtn6->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  LossPanel->hide();  // the count belongs to the running capture
  LossPanel->clear();
  Timer1->start();

  if (FLogOpened == 0) {
    // The hand-off is served only after this handler, so no report comes before the file.
    FLogOpened = 1;
    // The earlier run's log is kept before it is emptied; should that fail,
    // the log is emptied all the same, as before.
    if (const int error = KeepAsPrevious(env_.logPath, env_.logPath + ".1");
        error != 0 && env_.showError) {
      env_.showError(QString::fromStdString(
          ErrorBoxText(tr("Журнал прошлого запуска не сохранён в ~/KVR.log.1: %1")
                           .arg(QString::fromStdString(SystemErrorDescription(error)))
                           .toStdString())));
    }
    if (const int error = thread->FLogFile.Rewrite(env_.logPath); error != 0) {
      if (env_.showError) {
        env_.showError(QString::fromStdString(ErrorBoxText(IoErrorMessage(error))));
      }
    }
  }
}

void TForm1::StopCapture() {
  TSnifferThread* thread = FSniffer;
  thread->Terminate();
  // A remote capture ends its SSH client, and with it the helper there, now,
  // not at its next datagram.
  if (captureRemote_) thread->Interrupt();
  // Nothing is logged after Stop: what was written goes to disk now, and a
  // write that fails is told now.
  if (const int error = thread->FLogFile.Flush(); error != 0) ReportLogWriteFailure(error, true);
  ReturnToIdle();
}

void TForm1::SnifferTerminated(TSnifferThread& thread) {
  // The object releases itself right after this; its log is closed here.
  thread.FLogFile.Close();
  live_.erase(&thread);
  if (const int error = thread.FLogFile.WriteError(); error != 0 && !shutDown_) {
    ReportLogWriteFailure(error);
  }
  if (&thread != FSniffer) return;  // stopped earlier: the window has moved on
  // A capture file read to its end (or to a read error) leaves its totals in
  // the counters, also one shorter than the timer's period: its last tick.
  if (readingFile_ && (!thread.Failure() || thread.EndedByFailure())) TickCounters(thread);
  // The capture ended by itself (set-up failure, log write error): back to Idle.
  ReturnToIdle();
}

// Stop, or a capture that ended by itself: the window no longer holds a
// capture, offers Start again, and the log is closed to later captures.
void TForm1::ReturnToIdle() {
  FSniffer = nullptr;
  BitBtn6->setText(tr("Старт"));
  BitBtn6->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  Timer1->stop();
  SetInterfaceChoiceEnabled(true);
  captureRemote_.reset();
  ShowRemoteCapture();
  if (FLogOpened == 1) SwitchLogOptionsOff();
}

void TForm1::ReportLogWriteFailure(int error, bool now) {
  // Told once in a run; the log is written by the first capture only.
  if (logWriteFailureTold_) return;
  logWriteFailureTold_ = true;
  const QString text = QString::fromStdString(ErrorBoxText(SystemErrorDescription(error)));
  if (now) {
    if (env_.showError) env_.showError(text);
    return;
  }
  // Shown once the capture thread's last call has returned, not inside it.
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        if (env_.showError) env_.showError(text);
      },
      Qt::QueuedConnection);
}

void TForm1::TickCounters(TSnifferThread& thread) {
  const auto seconds =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(thread.FSeconds.load()) + 1u);
  thread.FSeconds.store(seconds);
  Edit4->setText(QString::number(seconds));
  Edit5->setText(QString::number(thread.FTotalBytes.load()));
}

void TForm1::Timer1Timer() {
  if (FSniffer == nullptr) return;
  TickCounters(*FSniffer);
  if (captureRemote_) ShowRemoteAddresses();
  if (const std::uint64_t dropped = FSniffer->Dropped(); dropped > 0) {
    LossPanel->setText(tr("Потеряно: %1").arg(dropped));
    LossPanel->show();
  }
  // Entries reach the disk at least once a second. A write that fails ends the
  // capture as a failed entry does; the window returns to Idle when it has ended.
  if (FSniffer->FLogFile.Flush() != 0) FSniffer->Interrupt();
}

void TForm1::CheckBox1Click() {
  if (CheckBox1->isChecked()) {
    CheckBox3->setEnabled(true);
    CheckBox4->setEnabled(true);
    return;
  }
  CheckBox3->setEnabled(false);
  CheckBox4->setEnabled(false);
  CheckBox3->setChecked(false);
  CheckBox4->setChecked(false);
}

void TForm1::SwitchLogOptionsOff() {
  // Greyed out from now on; their tips say why.
  const QString why =
      tr("Журнал пишет только первый захват после запуска программы; чтобы писать его снова, "
         "перезапустите программу");
  for (QCheckBox* box : {CheckBox1, CheckBox3, CheckBox4}) box->setToolTip(why);
  CheckBox1->setChecked(false);
  CheckBox1->setEnabled(false);
  CheckBox3->setChecked(false);
  CheckBox3->setEnabled(false);
  CheckBox4->setChecked(false);
  CheckBox4->setEnabled(false);
}

int TForm1::ShutdownCaptures() {
  if (shutDown_) return 0;
  shutDown_ = true;
  Timer1->stop();
  // The capture threads release themselves only after their end has been
  // served here, so every one of them is still alive at this point.
  int logError = 0;
  for (TSnifferThread* thread : live_) {
    if (const int error = thread->FLogFile.Close(); error != 0 && logError == 0) logError = error;
    thread->Interrupt();
  }
  calls_->Close();
  TSnifferThread::WaitForAll();
  live_.clear();
  FSniffer = nullptr;
  return logError;
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Entries that cannot be written out are told before the program ends.
  if (const int error = ShutdownCaptures(); error != 0) ReportLogWriteFailure(error, true);
  event->accept();
}

}  // namespace tarvelin
