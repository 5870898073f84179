// SPDX-License-Identifier: GPL-2.0-or-later

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_filter.h"
#include "capture/capture_target.h"
#include "capture/helper_source.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/report_printer.h"
#include "cli/stats_tables.h"
#include "core/capture_helper_protocol.h"
#include "core/link_layer.h"
#include "core/remote_command.h"
#include "core/report.h"
#include "engine/sniffer_thread.h"
#include "engine/traffic_counter.h"
#include "platform/file_rights.h"
#include "platform/interrupt_signal.h"
#include "platform/local_address.h"
#include "platform/system_error.h"
#include "platform/translation.h"

namespace tarvelin::cli {
namespace {

using namespace std::chrono_literals;

// How long printed reports may wait in the buffer while datagrams keep coming.
constexpr auto kFlushInterval = 100ms;

// The capture as the command sees it; touched by the main thread only, except
// `stats`, which the capture thread leaves when it closes the source.
struct LiveRun {
  explicit LiveRun(const Options& o) : options(o), printer(o, stdout) {}

  const Options& options;
  ReportPrinter printer;
  TSnifferThread* thread = nullptr;  // until it has ended
  bool ended = false;
  bool stopping = false;
  std::optional<SourceError> setUpFailure;  // why the capture could not start
  std::int64_t datagrams = 0;               // packet reports handed over
  std::int64_t printed = 0;
  int writeError = 0;

  std::string endFailure;  // why the capture ended before it was stopped, if it did

  std::mutex statsMutex;
  bool statsKnown = false;
  CaptureStats stats;
  std::optional<std::string> filterRefused;  // libpcap's reason, when the helper refused the filter

  void Stop() {
    if (stopping || !thread) return;
    stopping = true;
    thread->Interrupt();  // a waiting receive ends at once
  }

  // The count lines of the summary: at the end with the capture's last
  // counts, on SIGUSR1 with those so far (nullptr before the capture is
  // ready).
  std::string Counts(const CaptureStats* captureStats) const {
    std::string counts =
        Substitute(Translate("tarvelin-cli", "захвачено датаграмм: %1\nпоказано отчётов: %2\n"),
                   {std::to_string(datagrams), std::to_string(printed)});
    counts += UnwrittenLine(printer.Unwritten());
    if (captureStats) {
      counts += Substitute(
          Translate("tarvelin-cli",
                    "принято фильтром датаграмм: %1\nотброшено ядром датаграмм: %2\n"),
          {std::to_string(captureStats->received), std::to_string(captureStats->dropped)});
      counts += Substitute(Translate("tarvelin-cli", "отброшено очередью датаграмм: %1\n"),
                           {std::to_string(captureStats->spoolDropped)});
      counts +=
          PassedOverLines({captureStats->notIp, captureStats->otherVersion}, options.families);
    }
    return counts;
  }

  void ShowPacket(TSnifferThread& t) {
    if (const auto& error = t.Failure()) {
      if (t.EndedByFailure()) {
        endFailure = error->description;
      } else {
        setUpFailure = *error;
      }
      return;
    }
    ++datagrams;
    if (stopping) return;  // reported after the stop was asked for: not printed
    if (printer.Print(t.texts, t.Frame())) ++printed;
    if (options.count >= 0 && printed >= options.count) Stop();
  }
};

// The capture could not start: why, in one line, then what to do about it.
void TellSetUpFailure(const SourceError& failure, const std::string& target,
                      const std::string& helper, const std::string& saveFile) {
  const std::string problem = CaptureTargetProblem(failure.code, target);
  if (!problem.empty()) {
    Tell(problem + " (" + failure.description + ")");
    return;
  }
  Tell(failure.description);
  // The file of -w is the user's own: what to do about it needs no hint.
  if (!saveFile.empty() && failure.description.starts_with(saveFile + ": ")) return;
  if (failure.code == EPERM) {
    Tell(Substitute(Translate("tarvelin-cli",
                              "для захвата у %1 должно быть право cap_net_raw; дайте его один "
                              "раз командой: sudo setcap cap_net_raw=ep %1"),
                    {helper}));
  } else if (failure.code == EACCES) {
    // What helps depends on whose the helper is: an installed one is its
    // group's, a build tree's is its owner's alone.
    const auto rights = ReadRunRights(helper);
    if (!rights) return;
    if (rights->group == TARVELIN_CAPTURE_GROUP && rights->groupMayRun) {
      Tell(Substitute(Translate("tarvelin-cli",
                                "запускать %2 могут только члены группы '%1'; root добавляет вас "
                                "командой: sudo usermod -aG %1 \"$USER\" (это действует со "
                                "следующего входа в систему)"),
                      {TARVELIN_CAPTURE_GROUP, helper}));
    } else if (rights->ownerMayRun && !rights->groupMayRun && !rights->othersMayRun) {
      Tell(Substitute(Translate("tarvelin-cli",
                                "запускать %1 может только её владелец, %2; своей сборке право "
                                "захвата даёт команда: sudo setcap cap_net_raw=ep "
                                "ПАПКА-СБОРКИ/src/capture_helper/tarvelin-capture"),
                      {helper, rights->owner}));
    }
  }
}

// Whether the expression is one libpcap reads: it compiles for a link type
// that a capture may bring. The helper compiles it again for the capture's own
// link type, known once it runs.
std::optional<std::string> CheckExpression(const std::string& expression) {
  CaptureFilter filter(expression);
  std::optional<std::string> first;
  for (const int linkType : kSupportedLinkTypes) {
    const auto why = filter.Prepare(linkType);
    if (!why) return std::nullopt;
    if (!first) first = why;
  }
  return first;
}

// Why the spool keeps to memory: each folder tried, and why it took no file.
std::string SpoolInMemoryAlone(const CaptureSpool& spool) {
  std::string reasons;
  for (const CaptureSpool::Refusal& refusal : spool.Refusals()) {
    std::string reason;
    switch (refusal.why) {
      case CaptureSpool::Refusal::Why::kError:
        reason = refusal.folder + ": " + SystemErrorDescription(refusal.error);
        break;
      case CaptureSpool::Refusal::Why::kOtherOwner:
        reason = Substitute(Translate("tarvelin-cli", "%1: владелец — другой пользователь (%2)"),
                            {refusal.folder, std::to_string(refusal.owner)});
        break;
      case CaptureSpool::Refusal::Why::kWritableByOthers:
        reason =
            Substitute(Translate("tarvelin-cli", "%1: писать в неё могут все, а бита sticky нет"),
                       {refusal.folder});
        break;
      case CaptureSpool::Refusal::Why::kNoRoom:
        reason =
            Substitute(Translate("tarvelin-cli", "%1: свободно %2 КиБ, а нужно не меньше %3 КиБ"),
                       {refusal.folder, std::to_string(refusal.freeBytes >> 10),
                        std::to_string(refusal.neededBytes >> 10)});
        break;
    }
    reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  return Substitute(Translate("tarvelin-cli",
                              "файлу очереди не подошла ни одна папка, очередь только в памяти "
                              "(%1 МиБ): %2"),
                    {std::to_string(spool.MemoryBytes() >> 20), reasons});
}

// The SSH client's command: TARVELIN_SSH, else "ssh".
std::vector<std::string> SshCommandWords() {
  const char* given = std::getenv("TARVELIN_SSH");
  return tarvelin::SshCommandWords(given ? given : "");
}

}  // namespace

int RunLive(const Options& options) {
  // What to capture on: an address, an interface name, or the computer's own address.
  // The capture itself runs in tarvelin-capture, which holds the right to capture.
  HelperSource::Options sourceOptions;
  sourceOptions.helperPath = FindCaptureHelper();
  const std::string helper = sourceOptions.helperPath;
  sourceOptions.savePath = options.writeFile;
  sourceOptions.saveEveryFrame = options.unbuffered;
  // --pid and --pname choose by the program: it is looked for, shown only with --process.
  sourceOptions.attributeProcesses = options.processes || options.programs.Active();
  if (options.bufferKiB > 0) sourceOptions.capture.bufferKiB = options.bufferKiB;
  sourceOptions.capture.families = options.families;
  sourceOptions.capture.promiscuous = options.promiscuous;
  if (options.spoolMiB >= 0) sourceOptions.spool.fileBytes = options.spoolMiB << 20;
  // The capture filter: checked here, then set by the helper in the kernel
  // for the capture's link type, so that the frames it refuses never leave
  // the kernel.
  if (!options.expression.empty()) {
    if (const auto why = CheckExpression(options.expression)) {
      Tell(FilterExpressionProblem(options.expression, *why));
      return 2;
    }
    if (options.expression.size() > helper_protocol::kMaxFilterBytes) {
      Tell(Substitute(Translate("tarvelin-cli", "выражение фильтра для захвата длиннее %1 байт"),
                      {std::to_string(helper_protocol::kMaxFilterBytes)}));
      return 2;
    }
    sourceOptions.filter = options.expression;
  }
  std::string bindAddress;
  std::string target = options.liveTarget;
  const bool remote = IsRemoteTarget(target);
  // -i N: the interface of that number in -D's list.
  int numberStatus = 0;
  if (remote) {
    // Another computer's, through the SSH client (options.cpp has read the address).
    sourceOptions.remote = ParseRemoteTarget(target);
    sourceOptions.remoteHelper = options.remoteHelper;
    sourceOptions.sshCommand = SshCommandWords();
  } else if (auto numbered = InterfaceOfNumber(target, numberStatus)) {
    target = std::move(*numbered);
  } else if (numberStatus != 0) {
    return numberStatus;
  }
  if (!remote && target.empty()) {
    bindAddress = GetLocalIP();
    if (bindAddress.empty()) {
      TellLines(Translate("tarvelin-cli",
                          "не удаётся найти адрес этого компьютера (его имя узла не разрешается);\n"
                          "укажите адрес или интерфейс: -i АДРЕС или -i ИНТЕРФЕЙС"));
      return 1;
    }
    target = bindAddress;
  } else if (!remote) {
    const CaptureTarget parsed = ParseCaptureTarget(target);
    bindAddress = parsed.bindAddress;
    sourceOptions.interfaceName = parsed.interfaceName;
  }

  LiveRun run(options);
  // Told once the capture is ready: datagrams from now on are reported.
  const int bufferKiB = sourceOptions.capture.bufferKiB;
  HelperSource* source = nullptr;
  const bool tcpdump = remote && options.remoteHelper == HelperSource::kTcpdumpHelper;
  sourceOptions.onReady = [bufferKiB, &source, remote, tcpdump](const std::string& name) {
    // Another computer's interface is named with the computer.
    const std::string interfaceName =
        remote ? Substitute(Translate("tarvelin-cli", "%1 компьютера %2"),
                            {name, source->HelperPath()})
               : name;
    if (tcpdump) {
      Tell(Translate("tarvelin-cli",
                     "tcpdump сообщает счётчики ядра только в конце захвата: до того они "
                     "неизвестны (0)"));
    }
    const CaptureSpool& spool = source->Spool();
    if (!spool.Refusals().empty() && !spool.HasFile()) Tell(SpoolInMemoryAlone(spool));
    if (spool.HasFile()) {
      Tell(Substitute(
          Translate("tarvelin-cli", "захват на %1, буфер %2 КиБ, файл очереди в %3, до %4 МиБ"),
          {interfaceName, std::to_string(bufferKiB), spool.Folder(),
           std::to_string(spool.FileLimit() >> 20)}));
    } else {
      Tell(Substitute(
          Translate("tarvelin-cli", "захват на %1, буфер %2 КиБ, очередь только в памяти (%3 МиБ)"),
          {interfaceName, std::to_string(bufferKiB), std::to_string(spool.MemoryBytes() >> 20)}));
    }
  };
  sourceOptions.onClose = [&run](const CaptureStats& stats) {
    std::lock_guard lock(run.statsMutex);
    run.stats = stats;
    run.statsKnown = true;
  };
  // The helper refused the expression for the capture's link type.
  sourceOptions.onFilterRefused = [&run](const std::string& reason) {
    std::lock_guard lock(run.statsMutex);
    run.filterRefused = reason;
  };

  // --stats: every datagram the capture receives, counted by its thread.
  TrafficCounter counter;
  const bool stats = options.statsSeconds >= 0;
  auto nextStats = std::chrono::steady_clock::now() + std::chrono::seconds(options.statsSeconds);

  CaptureShared shared;
  shared.FLocalIP = bindAddress;
  MainThreadCalls calls;
  TSnifferThread::Hooks hooks;
  hooks.showPacket = [&run](TSnifferThread& t) { run.ShowPacket(t); };
  hooks.onTerminate = [&run](TSnifferThread&) {
    run.ended = true;
    run.thread = nullptr;
  };
  auto helperSource = std::make_unique<HelperSource>(std::move(sourceOptions));
  source = helperSource.get();
  const HelperSource& live = *helperSource;  // until the capture thread has ended
  run.thread =
      TSnifferThread::CreateSuspended(shared, calls, std::move(helperSource), std::move(hooks));
  run.thread->ShowProcesses(options.processes);
  if (stats) run.thread->CountTraffic(&counter);
  {
    // Ctrl-C and the others reach this thread alone, so that they break off
    // a write to standard output that waits for its reader.
    SignalsKeptFromNewThreads kept;
    run.thread->Resume();
  }

  // Serve the capture's hand-offs until it has ended.
  auto lastFlush = std::chrono::steady_clock::now();
  while (!run.ended) {
    // Once a hand-off comes, serve the ones that follow it in a run.
    int ran = calls.WaitAndRunPending(20ms);
    if (ran > 0) ran += calls.RunFor(kFlushInterval, 2ms);
    if (InterruptSignalled()) run.Stop();
    if (!run.ended && TakeCountsRequest()) {
      const CaptureStats stats = live.Stats();
      std::fputs(run.Counts(live.Capturing() ? &stats : nullptr).c_str(), stderr);
    }
    const auto now = std::chrono::steady_clock::now();
    if (ran == 0 || now - lastFlush >= kFlushInterval) {
      if (!run.writeError) run.writeError = run.printer.Flush();
      if (run.writeError) run.Stop();
      lastFlush = now;
    }
    // --stats=SECONDS: the tables so far, between the reports.
    if (stats && options.statsSeconds > 0 && now >= nextStats && !run.ended) {
      nextStats = now + std::chrono::seconds(options.statsSeconds);
      if (!run.writeError) run.writeError = run.printer.Flush();
      if (!run.writeError) run.writeError = WriteStatsTables(options, counter.Snapshot());
      if (run.writeError) run.Stop();
    }
  }
  calls.Close();
  TSnifferThread::WaitForAll();

  if (!run.writeError) run.writeError = run.printer.Flush();
  // The tables after the reports, of every datagram captured.
  if (stats && !run.writeError && !run.setUpFailure) {
    run.writeError = WriteStatsTables(options, counter.Snapshot());
  }
  if (run.setUpFailure) {
    std::lock_guard lock(run.statsMutex);
    // An expression that does not fit the capture's link type: told as one
    // that fits none.
    if (run.filterRefused) {
      Tell(FilterExpressionProblem(options.expression, *run.filterRefused));
      return 2;
    }
    if (remote) {
      // The other computer's helper: this computer's hints do not apply.
      Tell(run.setUpFailure->description);
    } else {
      TellSetUpFailure(*run.setUpFailure, target, helper, options.writeFile);
    }
    return 1;
  }
  // A reader that went away ends the capture without a word.
  const bool readerGone = run.writeError == EPIPE;
  if (!readerGone) {
    std::lock_guard lock(run.statsMutex);
    std::fputs(run.Counts(run.statsKnown ? &run.stats : nullptr).c_str(), stderr);
    // The spool's file refused a write: what did not fit in memory since was dropped.
    if (!run.stats.spoolError.empty()) {
      Tell(Substitute(Translate("tarvelin-cli",
                                "файл очереди не принял запись (%1); кадры, "
                                "не поместившиеся в память, отброшены"),
                      {run.stats.spoolError}));
    }
  }
  int status = 0;
  if (run.writeError != 0 && !readerGone) {
    Tell(Substitute(Translate("tarvelin-cli", "не удаётся записать отчёты: %1"),
                    {SystemErrorDescription(run.writeError)}));
    status = 1;
  }
  if (!run.endFailure.empty()) {
    Tell(run.endFailure);
    status = 1;
  }
  std::lock_guard lock(run.statsMutex);
  // A save that failed at its end, after the last frame had been taken.
  if (!run.stats.saveError.empty() && run.stats.saveError != run.endFailure) {
    Tell(run.stats.saveError);
    status = 1;
  }
  if (readerGone && status == 0) return kReaderGone;
  return status;
}

}  // namespace tarvelin::cli
