// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QStringList>

#include "core/datagram_source.h"
#include "core/process_filter.h"
#include "core/remote_command.h"
#include "engine/sniffer_thread.h"
#include "engine/traffic_counter.h"
#include "gui/mainwindow/frame_store.h"
#include "platform/interfaces.h"
#include "platform/tcp_table.h"
#include "platform/wake_event.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QTreeWidget;

namespace tarvelin {

class PaneFindBar;
class StatisticsWindow;
class TextPane;

// How the main thread serves the capture threads' hand-offs: in runs of at
// most this long, each going on while the next hand-off comes within the gap;
// then input and painting have their turn.
inline constexpr std::chrono::microseconds kHandOffRunBudget{8000};
inline constexpr std::chrono::microseconds kHandOffRunGap{1000};

// One address of a network interface, as the interface list shows it.
using InterfaceItem = InterfaceListItem;

// Everything the main window takes from the system, so tests can replace it.
struct Form1Environment {
  std::function<std::string()> getLocalIP;
  std::function<std::string(const std::string&)> resolveHostName;
  std::function<std::vector<InterfaceItem>()> listInterfaces;
  DatagramSourceFactory sourceFactory;
  std::string logPath;  // the packet log, ~/KVR.log
  std::function<TcpTable()> readTcpTable;
  std::function<std::string(int pid)> processImagePath;
  // Modal boxes titled "Tarvelin": a plain notice, and the error box (error icon).
  std::function<void(const QString&)> showMessage;
  std::function<void(const QString&)> showError;
  std::function<void(const QString& url)> openUrl;
  // Standard file dialogs: the capture file to open, and the pcap file to
  // save `datagrams` frames to; the empty text when the user cancels.
  std::function<QString()> chooseCaptureFile;
  std::function<QString(int datagrams)> chooseSaveFile;
  // The "Только IPv4" choice as last left, and keeping it for the next run;
  // unset: off, and not kept.
  std::function<bool()> loadIpv4Only;
  // Without an IPv4 address of its own: the interface of the default IPv6
  // route (none: none known), and a capture on an interface named so.
  std::function<std::optional<std::string>()> defaultIpv6Interface;
  std::function<std::unique_ptr<DatagramSource>(const std::string& name)> interfaceSourceFactory;
  // The IPv6 addresses of the interface that carries the dotted IPv4
  // address, or of the interface of that name.
  std::function<std::vector<Ipv6Address>(const std::string& addressOrName)> interfaceIpv6Addresses;
  std::function<void(bool)> saveIpv4Only;
  // The "Программы в отчётах" choice, as "Только IPv4"'s.
  std::function<bool()> loadShowProcesses;
  std::function<void(bool)> saveShowProcesses;
  // A capture on another computer, through the SSH client: its source (unset:
  // none offered), and the computer "Старт" captures on (tarvelin -i ssh://…;
  // none: this one).
  // The source calls `onAddresses` (on its capture thread) once it captures,
  // with the addresses of the interface it captures on there (none known:
  // empty).
  std::function<std::unique_ptr<DatagramSource>(
      const RemoteTarget&,
      std::function<void(const std::vector<std::string>& addresses)> onAddresses)>
      remoteSourceFactory;
  std::optional<RemoteTarget> remoteTarget;
  // The "Удалённый захват…" dialog offering `recent`: the computer chosen, or
  // nothing when the user cancels.
  std::function<std::optional<RemoteTarget>(const QStringList& recent)> chooseRemoteTarget;
  // The addresses of the last remote captures, most recent first, as last
  // left, and keeping them for the next run (a save that fails is told).
  std::function<QStringList()> loadRemoteTargets;
  std::function<void(const QStringList&)> saveRemoteTargets;

  static Form1Environment System();  // the real system
};

// The addresses of a remote capture's interface, as its helper told them:
// set on the capture thread as the capture starts, read on the main thread.
class RemoteOwnAddresses {
 public:
  void Set(const std::vector<std::string>& addresses);
  // None until the helper has told them; then its IPv4 and IPv6 addresses.
  struct Told {
    std::vector<std::string> ipv4;
    std::vector<Ipv6Address> ipv6;
  };
  std::optional<Told> Get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Told> told_;
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(Form1Environment env, QWidget* parent = nullptr);
  ~TForm1() override;

  // Fields.
  CaptureShared shared;                // FPacketCount and FLocalIP, shared with capture threads
  TSnifferThread* FSniffer = nullptr;  // the running capture, or none
  std::int32_t FLogOpened = 0;
  const std::string& FLocalIP() const { return shared.FLocalIP; }

  // Controls, named as on the window (objectName is the same).
  QLabel* StaticText1 = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* Button1 = nullptr;   // "Cписок процессов" -> BtnDopClick
  QPushButton* BitBtn10 = nullptr;  // "Помощь" -> BitBtn2Click
  QPushButton* BitBtn11 = nullptr;  // "Информация" -> BitBtn3Click
  QPushButton* BitBtn12 = nullptr;  // "&Выход" -> BitBtn1Click
  QTreeWidget* ListView1 = nullptr;
  QFrame* Panel3 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QComboBox* cbInterfaces = nullptr;
  QLineEdit* Edit1 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
  QRadioButton* RadioButton5 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit7 = nullptr;
  QLabel* Label6 = nullptr;
  QLineEdit* Edit8 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QGroupBox* GroupBox5 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* BitBtn6 = nullptr;  // "Старт"/"Стоп" -> BitBtn6Click
  QPushButton* BitBtn8 = nullptr;  // "Границы" -> BitBtn5Click
  QPushButton* BitBtn9 = nullptr;  // "Очистить" -> BitBtn4Click
  TextPane* RichEdit1 = nullptr;   // the packet pane, owned by Panel3
  PaneFindBar* FindBar = nullptr;  // above the pane, hidden until Ctrl+F
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanels[5] = {};
  QLabel* LossPanel =
      nullptr;  // "Потеряно: N", after the others; hidden until a capture loses a datagram
  QTimer* Timer1 = nullptr;
  QAction* OpenAction = nullptr;  // Ctrl+O: open a capture file
  QAction* SaveAction = nullptr;  // Ctrl+S and the pane's menu: "Сохранить пакеты…"
  QAction* StartStopAction = nullptr;  // menu "Захват": Ctrl+E, as the Старт/Стоп button
  QAction* Ipv4OnlyAction = nullptr;  // menu "Захват": "Только IPv4", remembered between runs
  // Menu "Захват": the interfaces of cbInterfaces, the current one checked.
  QMenu* InterfaceMenu = nullptr;
  // Menu "Захват": "Программы в отчётах", remembered between runs: each report
  // names the program of its datagram.
  QAction* ProcessesAction = nullptr;
  // The connection list's menu: "Пакеты программы", the pane shows only the
  // datagrams of the selected row's process; menu "Захват": "Все программы",
  // every datagram again.
  QAction* ProgramPacketsAction = nullptr;
  QAction* AllProgramsAction = nullptr;
  // In the status bar, after the other panels, while the pane shows the
  // datagrams of one program: "Программа: NAME (PID)" and a button that shows
  // every datagram again.
  QFrame* ProgramPanel = nullptr;
  QLabel* ProgramLabel = nullptr;
  QToolButton* ProgramClearButton = nullptr;
  // Menu "Захват": "Удалённый захват…", a capture on another computer.
  QAction* RemoteCaptureAction = nullptr;
  // While a capture on another computer runs: in the status bar, after the
  // other panels, the computer and its interface; above the connection list,
  // that the list is this computer's.
  QLabel* RemotePanel = nullptr;
  QLabel* RemoteListNote = nullptr;
  // Menu "Вид": "Статистика", Ctrl+T, the statistics window.
  QAction* StatisticsAction = nullptr;
  // Menu "Вид": "Все хосты" ends the host filter. While one host's datagrams
  // alone are shown (a host chosen in the statistics window), the status bar
  // names it, with a button that ends the filter too.
  QAction* AllHostsAction = nullptr;
  QFrame* HostPanel = nullptr;
  QLabel* HostLabel = nullptr;
  QToolButton* HostClearButton = nullptr;
  // The statistics window, made when first opened; a window of its own.
  StatisticsWindow* Statistics = nullptr;
  QAction* HelpAction = nullptr;         // menu "Справка": F1, as the "Помощь" button
  QAction* InformationAction = nullptr;  // menu "Справка", as the "Информация" button

  MainThreadCalls& Calls() { return *calls_; }
  // What every capture counts for the statistics window: every datagram
  // captured, whatever the display shows; emptied by Очистить and each Старт.
  const TrafficCounter& Traffic() const { return traffic_; }
  const Form1Environment& Env() const { return env_; }

 public slots:
  void FormCreate();
  std::string ResolveHostName(const std::string& address);
  void FillInterfaces();
  void BitBtn1Click();  // exit
  void BitBtn4Click();  // clear the pane
  // Start / Stop: a TSnifferThread (src/engine/) over a source from src/capture/.
  void BitBtn6Click();
  void Timer1Timer();
  void CheckBox1Click();
  // In form1_connections.cpp, with the rows from src/core/connection_rows.h and
  // src/platform/tcp_table.h, the bounds from src/core/bounds.h:
  void BtnDopClick();   // connection list
  void BitBtn5Click();  // scan bounds
  // In form1_windows.cpp, the windows in src/gui/windows/:
  void BitBtn2Click();  // help window (form3.h)
  void BitBtn3Click();  // information window (form4.h)
  // Capture files (form1_files.cpp): reading one is a capture of its own;
  // what the pane shows is saved as pcap.
  void OpenCaptureFile(const QString& path);
  void ChooseCaptureFile();
  void SavePackets();
  // The program filter (form1_programs.cpp): the selected connection's
  // process, or every datagram again.
  void ShowProgramPackets();
  void ShowAllPrograms();
  // "Удалённый захват…": the dialog, then a capture on the computer chosen.
  void RemoteCaptureClick();
  // The statistics window (form1_menus.cpp): opened, or brought forward.
  void ShowStatistics();

 public:
  // Which datagrams the pane shows by their program, on top of the address
  // filter; read by ShowPacket for each report.
  const ProcessFilter& ProgramFilter() const { return programFilter_; }
  // The host whose datagrams alone the pane shows, from it or to it, on top of
  // the address filter; empty: every host's.
  const std::string& HostFilter() const { return hostFilter_; }
  // ShowPacket: the frame of the report just shown, kept while the report is in the pane.
  void FrameShown(const CapturedFrame* frame);
  const FrameStore& ShownFrames() const { return shownFrames_; }
  // The IPv6 addresses of the interface the capture runs on, as its Start
  // found them: "Мои исходящие пакеты" shows what comes from them too.
  const std::vector<Ipv6Address>& OwnIpv6Addresses() const { return ownIpv6_; }
  // The addresses of the running remote capture's interface there, once its
  // helper has told them (none for a capture here): "Мои исходящие пакеты"
  // shows what comes from them, in place of this computer's.
  std::optional<RemoteOwnAddresses::Told> RemoteAddresses() const;
  // The computer the running capture runs on; none: this one, or no capture.
  const std::optional<RemoteTarget>& CaptureRemote() const { return captureRemote_; }
  // On a computer without an IPv4 address: the interface of the default IPv6
  // route, on which captures run; empty otherwise.
  const std::string& Ipv6OnlyInterface() const { return ipv6OnlyInterface_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();  // by band of the window, top to bottom:
  void BuildTitleStrip(QVBoxLayout* bands);
  void BuildToolBar(QVBoxLayout* bands);
  void BuildConnectionList(QVBoxLayout* bands);
  void BuildScanParameters(QVBoxLayout* work);
  void BuildFilterOptions();
  void BuildOptionGroups();
  void BuildCaptureButtons();
  void BuildTextPane(QVBoxLayout* work);
  void BuildStatusBar();
  void ConnectHandlers();
  // Places `widget` at a design position and size (120 dpi) in its parent.
  void Place(QWidget* widget, int x, int y, int w, int h) const;
  int Px(int designPixels) const;  // a design size (120 dpi) on this screen
  // A capture on `remote`, or with no computer named, where "Старт" captures.
  void StartCapture(std::optional<RemoteTarget> remote = std::nullopt);
  void ShowRemoteCapture();  // the panels that name a remote capture, as it runs or not
  // The remote panel's tool tip: the addresses "Мои исходящие пакеты" takes
  // there, once the helper has told them.
  void ShowRemoteAddresses();
  void StopCapture();
  void SnifferTerminated(TSnifferThread& thread);  // onTerminate of every capture thread
  void ReturnToIdle();
  void SwitchLogOptionsOff();
  // The error box for a failed log write, once in a run: `now` from a
  // handler, otherwise once the capture thread's call has returned.
  void ReportLogWriteFailure(int error, bool now = false);
  void LookUpHostName();  // status panel 1, off the main thread
  // Program end: every capture thread ends, logs on disk. Returns the errno
  // value of a log that could not be written out, or 0.
  int ShutdownCaptures();
  void BuildFileActions();
  void BuildMenuBar();  // form1_menus.cpp
  // The statistics are emptied (Очистить, Старт): the window shows so.
  void ClearStatistics();
  // A host chosen in the statistics window: the address filter shows its datagrams.
  void ChooseHost(const QString& address);
  void ShowAllHosts();
  void FillInterfaceMenu();  // the interface menu's items from cbInterfaces
  void SetToolTips();        // form1_tips.cpp
  // The interface choice, in the combo box and the menu: off while capturing.
  void SetInterfaceChoiceEnabled(bool enabled);
  // The timer's work on a capture's counters: one more second, and its bytes.
  void TickCounters(TSnifferThread& thread);
  // The IP versions captures and files are read with: both, or IPv4 alone
  // with "Только IPv4".
  IpFamilies CaptureFamilies() const;
  std::unique_ptr<DatagramSource> TakeSource();  // the next capture's: a file's, or a live one
  std::unique_ptr<DatagramSource> TakeRemoteSource(const RemoteTarget& remote);
  void SyncShownFrames();  // drops the frames whose reports left the pane
  // form1_programs.cpp: the menu items, the status panel and the connection
  // list's menu of the program filter, and the Process line of the reports.
  void BuildProgramControls(QMenu* captureMenu);
  void SetProgramFilter(ProcessFilter filter);
  // A status panel of a display filter: its text, and a button that ends the
  // filter (`clearName` for screen readers), after every other panel; hidden.
  QFrame* AddFilterPanel(const QString& name, QLabel*& label, QToolButton*& clear,
                         const QString& clearName);
  // The process of the connection list's selected row, when it has one.
  std::optional<ProcessFilter> SelectedProgram() const;

  Form1Environment env_;
  // Wakes the main thread for the hand-offs; shared with every thread that
  // may still call in (a host-name lookup can outlive the window).
  std::shared_ptr<WakeEvent> wake_;
  std::shared_ptr<MainThreadCalls> calls_;
  double scale_ = 0.8;
  std::set<TSnifferThread*> live_;  // started here, not yet ended
  bool shutDown_ = false;
  bool logWriteFailureTold_ = false;
  std::unique_ptr<DatagramSource> nextSource_;  // set while a capture file's reading starts
  std::vector<Ipv6Address> ownIpv6_;
  bool readingFile_ = false;  // the capture last started reads a capture file
  std::string ipv6OnlyInterface_;
  FrameStore shownFrames_;
  QActionGroup* interfaceGroup_ = nullptr;  // the interface menu's items
  ProcessFilter programFilter_;
  std::string hostFilter_;
  std::optional<RemoteTarget> captureRemote_;
  TrafficCounter traffic_;  // outlives every capture thread (see ShutdownCaptures)
  std::shared_ptr<RemoteOwnAddresses> remoteAddresses_;  // of the remote capture last started
};

// What a row of the connection list holds beside its texts, in its first
// column: the process id (0: none known), and the program's name as the
// system gave its bytes (empty: not known).
inline constexpr int kConnectionPidRole = Qt::UserRole;
inline constexpr int kConnectionProgramRole = Qt::UserRole + 1;

// The program-wide main window; set before FormCreate runs.
extern TForm1* Form1;

}  // namespace tarvelin
