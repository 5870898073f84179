// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "capture/capture_spool.h"
#include "capture/capture_stats.h"
#include "capture/live_capture.h"
#include "capture/pcap_file_writer.h"
#include "capture/pcap_stream.h"
#include "core/datagram_flow.h"
#include "core/datagram_source.h"
#include "core/remote_command.h"
#include "platform/socket_owners.h"

namespace tarvelin {

// Where tarvelin-capture is: beside the running program (as in the build
// tree), or in ../libexec/tarvelin relative to its folder (as installed), the
// first that exists, as its real path (links followed), whether this user may
// run it or not. When it is in neither, the place where it belongs (in
// ../libexec/tarvelin for a program in a folder named bin, else beside it),
// so that an error names it. The running program is found through its own
// real path: a link to it elsewhere changes nothing.
std::string FindCaptureHelper();

// Live capture through tarvelin-capture: the helper opens the capture with
// its right to capture and streams the frames through a pipe, so that this
// process needs no right of its own. Each Open() starts one helper, which
// ends at Close() (or when this process ends: it then finds no reader).
//
// A thread of the source's own reads the stream as fast as it comes, saves
// the frames (Options::savePath) and puts them in a spool (CaptureSpool),
// from which Receive() takes them: the helper never waits for the reports
// while the spool has room, so the kernel's buffer only has to cover the
// reading thread's delays. One source serves one capture.
class HelperSource : public DatagramSource {
 public:
  struct Options {
    std::string helperPath;     // empty: FindCaptureHelper()
    std::string interfaceName;  // when set, Open() captures on it and ignores the address
    std::string savePath;       // when set, every captured frame is saved there (pcap format)
    // Each frame saved is written out at once; otherwise what was saved is
    // written out at the latest every 200 ms (a file that refuses it ends the
    // capture then).
    bool saveEveryFrame = false;
    // Each frame carries the program of its datagram (CapturedFrame::process),
    // found as the frame is read from the helper, from the sockets of that
    // moment (SocketOwners).
    bool attributeProcesses = false;
    LiveCaptureSettings capture;  // the buffer size is passed on; the rest is the helper's
    SpoolSettings spool;
    // Called from Open() on the capture thread once the helper captures:
    // every datagram that reaches the interface from then on is captured.
    std::function<void(const std::string& interfaceName)> onReady;
    // Called from Open() on the capture thread once the helper captures,
    // just before onReady, with the addresses of the interface it captures on
    // as it told them (dotted IPv4, IPv6 text; of every interface for "any"):
    // none when it told none, as tcpdump in its place does.
    std::function<void(const std::vector<std::string>& addresses)> onAddresses;
    // Called once from Close() with the counts of the capture.
    std::function<void(const CaptureStats&)> onClose;
    // When set, the capture filter: an expression in libpcap's filter
    // language, passed to the helper, which sets it in the kernel. A frame it
    // refuses is not captured: it takes no room in the kernel's buffer or the
    // pipe, and no part in the kernel's counts.
    std::string filter;
    // Called from Open() on the capture thread when the helper refuses the
    // filter for its capture, with libpcap's reason (escaped); Open() then
    // fails with that reason.
    std::function<void(const std::string& reason)> onFilterRefused;
    // When set, the capture runs on another computer: the SSH client logs in
    // there and runs the helper, whose stream and lines come back through
    // the session; the session's own traffic is left out of the capture
    // there, in the kernel. Open()'s address, helperPath and
    // attributeProcesses are not used; remote->interface names the interface
    // (empty: the one that carries the session's address there, or every
    // interface when that is an IPv6 address).
    std::optional<RemoteTarget> remote;
    // The helper there: empty, tarvelin-capture found in
    // /usr/libexec/tarvelin/, /usr/local/libexec/tarvelin/ or the PATH; a
    // path (or a name looked up in the PATH); kTcpdumpHelper, tcpdump in its
    // place (the kernel's counts are then known only at the end).
    std::string remoteHelper;
    // The SSH client's command and its first arguments (empty: "ssh", from
    // the PATH); the options that keep it from ever asking for a password,
    // the port, the user and the host follow.
    std::vector<std::string> sshCommand;
    // With remote: how long the SSH client and the helper there may take,
    // from the client's start, until the helper says that it captures; past
    // it Open() fails and ends the client, whose session's end ends what it
    // started there.
    std::chrono::milliseconds remoteReadyLimit = std::chrono::seconds(kRemoteReadySeconds);
  };

  // How long a capture on another computer may take to start, by default:
  // the SSH client's connection (kConnectTimeoutSeconds), its login and the
  // helper's start there.
  static constexpr int kRemoteReadySeconds = 15;
  // Options::remoteHelper for tcpdump.
  static constexpr const char* kTcpdumpHelper = "tcpdump";
  // How long the SSH client may take to connect.
  static constexpr int kConnectTimeoutSeconds = 10;

  HelperSource();
  explicit HelperSource(Options options);
  ~HelperSource() override;
  HelperSource(const HelperSource&) = delete;
  HelperSource& operator=(const HelperSource&) = delete;

  // Starts the helper on the interface that carries `bindAddress`, or on
  // Options::interfaceName, and waits until it captures.
  std::optional<SourceError> Open(const std::string& bindAddress) override;
  int Receive(ReceiveBuffer& buffer) override;
  void Interrupt() override;
  void Close() override;
  // Frames lost so far: the kernel's count as the helper last told it (once
  // a second and at the end), and those the spool had no room for. Any thread.
  std::uint64_t Dropped() const override { return dropped_.load() + spool_.Dropped(); }
  // The helper ended or failed during the capture, its stream was damaged, a
  // frame could not be saved, or the spool's file could not be read.
  std::optional<SourceError> EndFailure() const override;
  std::optional<CapturedFrame> LastFrame() const override;
  void SetFamilies(IpFamilies families) override { options_.capture.families = families; }
  PassedOver PassedOverFrames() const override { return passedOver_.Counts(); }

  // The counts so far (the kernel's as the helper last told them). Any thread.
  CaptureStats Stats() const;
  // The spool's counts so far. Any thread.
  CaptureSpool::Counts SpoolCounts() const { return spool_.GetCounts(); }
  // The helper's process id while it runs, or -1. Any thread.
  int HelperPid() const { return pid_.load(); }
  // Whether the helper captures and its stream is read. Any thread.
  bool Capturing() const { return capturing_.load(); }
  // The spool: where its file is, or why it keeps to memory. From onReady on,
  // on the capture thread, until Close().
  const CaptureSpool& Spool() const { return spool_; }
  // The helper started (or to be started) by Open(); for a capture on
  // another computer, its address (ssh://[USER@]HOST[:PORT], escaped).
  const std::string& HelperPath() const { return path_; }
  // The command line of the SSH client for a capture on another computer,
  // as Open() runs it.
  std::vector<std::string> SshCommandLine() const;

 private:
  std::optional<SourceError> Start(const std::vector<std::string>& arguments);
  // The rest of Open() once Start() has run: waits for the helper, then
  // reads its stream.
  std::optional<SourceError> Started(std::optional<SourceError> error);
  // The helper's remote failure, from the SSH client's exit status and the
  // lines of the client and the remote side, or nothing when they say none.
  std::optional<SourceError> RemoteFailure(bool capturing) const;
  // A remote helper's error line as this side tells it.
  SourceError RemoteError(const SourceError& error) const;
  // A line of the SSH client or the remote side that is none of the helper's.
  void ReadOtherRemoteLine(const std::string& text);
  std::optional<SourceError> AwaitReady();
  SourceError Failure(const std::string& what) const;
  void ReadMessages();
  // Ends the helper: after `grace` for it to end by itself, SIGTERM, and
  // SIGKILL when that is not enough. Reaps it.
  void EndHelper(std::chrono::milliseconds grace = std::chrono::milliseconds(0));
  // The reading thread's body: the stream into the spool until it ends.
  void ReadStream();
  void StreamEnded(PcapStream::Status status);
  // The program of `frame`'s datagram, as a text that lives as long as the
  // source (reading thread).
  std::string_view ProcessOf(const CapturedFrame& frame);
  // Writes out the frames saved so far (reading thread). False, the capture
  // ending with the failure, when the file refuses them.
  bool FlushSaved();

  Options options_;
  std::string path_;
  PcapStream stream_;
  CaptureSpool spool_;
  std::thread reader_;    // runs ReadStream() from Open() to Close()
  PcapFileWriter saver_;  // Options::savePath, while it is written (by the reading thread)
  CapturedFrame frame_;   // the frame that Receive() took last from the spool
  // With Options::attributeProcesses, for the reading thread: the sockets and
  // their programs, the capture interface's own addresses, and every program
  // text given to a frame (never removed while the source lives: the spool
  // and the frames hold them).
  std::unique_ptr<SocketOwners> owners_;
  OwnAddresses ownAddresses_;
  std::unordered_set<std::string> processTexts_;
  std::string_view lastProcess_;  // the text given last, one of processTexts_
  bool hasFrame_ = false;         // and gave its datagram
  std::atomic<int> pid_{-1};
  std::atomic<bool> capturing_{false};
  int exitStatus_ = 0;   // as waitpid() gave it, once the helper has ended
  int streamFd_ = -1;    // the stream's pipe until the helper is ready
  int messagesFd_ = -1;  // the helper's standard error
  bool messagesEnded_ = false;
  std::string partialLine_;
  bool ready_ = false;
  std::string interface_;                     // where the helper captures, as it said
  std::vector<std::string> addresses_;        // that interface's addresses, as it said
  std::optional<SourceError> failure_;        // the helper's own error line
  std::optional<std::string> filterRefused_;  // its "bad-filter" line's reason
  bool failedWhileCapturing_ = false;         // the error line came after the ready line
  std::string firstMessage_;                  // the first other line it wrote
  // A capture on another computer: the SSH client's standard input, kept
  // open until the capture ends (its end ends the remote helper); a second
  // descriptor of the stream, read out while the client ends; the client's
  // and the remote side's other lines (the last ones); what the remote
  // side's own lines said.
  int inputFd_ = -1;
  int drainFd_ = -1;
  std::vector<std::string> otherLines_;
  std::optional<std::string> remoteMissing_;  // no helper there (and which, when one was named)
  std::optional<std::string> remoteDenied_;   // "GROUP PATH": the remote user may not run it
  int remoteSignal_ = 0;                      // the signal that ended the remote helper
  std::string tcpdumpInterface_;              // where tcpdump said it listens
  std::atomic<std::uint64_t> datagrams_{0};
  PassedOverCount passedOver_;
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::uint64_t> dropped_{0};
  // Why the stream ended without Interrupt(): the reading thread's, known to
  // Receive() once the spool has given its end.
  std::optional<SourceError> endFailure_;
  bool endKnown_ = false;
  std::optional<SourceError> spoolFailure_;  // the spool could not be read (capture thread)
  std::string saveError_;                    // why the saved file is not whole
  bool closed_ = true;                       // no capture to end
};

}  // namespace tarvelin
