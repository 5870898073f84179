// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/helper_source.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <span>
#include <system_error>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include "capture/capture_target.h"
#include "core/capture_helper_protocol.h"
#include "core/link_layer.h"
#include "core/translation.h"
#include "platform/interfaces.h"
#include "platform/system_error.h"
#include "platform/translation.h"

namespace tarvelin {
namespace {

constexpr char kHelperName[] = "tarvelin-capture";
// The pipe holds this much of the stream, so that the helper can hand over
// whole batches of frames while the capture thread is busy with a report.
constexpr int kPipeBytes = 1 << 20;
// How long the helper may take to end after Close() before it is killed.
constexpr auto kEndWait = std::chrono::seconds(2);

// What begins each line of the remote side's own (the script's) messages.
constexpr std::string_view kRemoteLine = "tarvelin-remote: ";
// The most addresses of the capture interface taken from the helper.
constexpr std::size_t kAddressesKept = 4096;
// The most lines of the SSH client and the remote side kept to tell a failure.
constexpr std::size_t kOtherLinesKept = 32;

// The script that the remote side's sh runs, on one line (for any login
// shell that passes it on). Its arguments: the helper ("", a path or name, or
// "tcpdump"), the interface ("": the default), the filter expression, then the
// helper's options. Every one of them is a quoted argument of its own, so the
// remote shell interprets nothing of them. It finds the helper, tells why
// when there is none or the user may not run it, leaves out the SSH session
// that carries the stream (SSH_CONNECTION), runs the helper with the session
// as its standard input, and tells when a signal ended it. tcpdump does not
// watch its standard input: a reader of it ends tcpdump when the session
// ends, and the shell keeps no descriptor of the stream meanwhile.
constexpr std::string_view kRemoteScript =
    "h=$1 i=$2 f=$3; shift 3; "
    "say() { printf 'tarvelin-remote: %s\\n' \"$*\" >&2; }; "
    "if [ \"$h\" = tcpdump ]; then "
    "command -v tcpdump >/dev/null 2>&1 || { say no-helper tcpdump; exit 127; }; "
    "x=$(printf '%s\\n' \"$SSH_CONNECTION\" | { read -r a b c d; printf 'not (tcp and ((src host "
    "%s and src port %s and dst host %s and dst port %s) or (src host %s and src port %s and dst "
    "host %s and dst port %s)))' \"$a\" \"$b\" \"$c\" \"$d\" \"$c\" \"$d\" \"$a\" \"$b\"; }); "
    "x=\"($x) and ($f)\"; "
    "[ -n \"$i\" ] && set -- -i \"$i\" \"$@\"; "
    "exec 3<&0; "
    "tcpdump -U -w - \"$@\" -- \"$x\" 3<&- & p=$!; "
    "{ while read -r _; do :; done <&3; kill $p; } >/dev/null 2>&1 & w=$!; "
    "exec 3<&- >/dev/null; "
    "wait $p; s=$?; kill $w 2>/dev/null; "
    "[ $s -gt 128 ] && say killed $((s-128)); exit $s; "
    "fi; "
    "if [ -z \"$h\" ]; then "
    "for c in /usr/libexec/tarvelin/tarvelin-capture /usr/local/libexec/tarvelin/tarvelin-capture; "
    "do [ -e \"$c\" ] && { h=$c; break; }; done; "
    "[ -n \"$h\" ] || h=$(command -v tarvelin-capture) || { say no-helper; exit 127; }; "
    "else case $h in */*) [ -e \"$h\" ] || { say no-helper \"$h\"; exit 127; };; "
    "*) g=$(command -v \"$h\") || { say no-helper \"$h\"; exit 127; }; h=$g;; esac; "
    "fi; "
    "[ -x \"$h\" ] || { say denied \"$(stat -c %G -- \"$h\" 2>/dev/null)\" \"$h\"; exit 126; }; "
    "[ -n \"$f\" ] && set -- \"$@\" --filter \"$f\"; "
    "case $i in '') ;; *[!0-9.]*) set -- --interface \"$i\" \"$@\";; "
    "*) set -- --address \"$i\" \"$@\";; esac; "
    "if [ -n \"$i\" ]; then :; "
    "else a=${SSH_CONNECTION#* * }; a=${a%% *}; "
    "case $a in *:*) set -- --interface any \"$@\";; *) set -- --address \"$a\" \"$@\";; esac; fi; "
    "\"$h\" --session \"$SSH_CONNECTION\" \"$@\"; s=$?; "
    "[ $s -gt 128 ] && say killed $((s-128)); exit $s";

// The SSH client's own failures: what a line of its says, in our words. The
// first kind with a line that holds one of its needles is the one told.
struct SshFailureKind {
  std::vector<std::string_view> needles;
  const char* words;
};

const std::vector<SshFailureKind>& SshFailureKinds() {
  static const std::vector<SshFailureKind> kinds = {
      {{"Could not resolve hostname", "Name or service not known"},
       Translatable("HelperSource", "компьютер не найден: его имя не разрешается в адрес")},
      {{"Connection refused"},
       Translatable("HelperSource", "соединение отвергнуто: на этом порту нет сервера SSH")},
      {{"No route to host", "Network is unreachable", "Connection timed out",
        "Operation timed out"},
       Translatable("HelperSource", "компьютер недоступен")},
      {{"has changed and you have requested strict checking", "HOST IDENTIFICATION HAS CHANGED"},
       Translatable("HelperSource",
                    "ключ компьютера изменился со времени, когда он был записан в known_hosts; "
                    "это может быть подменой компьютера")},
      {{"host key is known for", "Host key verification failed"},
       Translatable("HelperSource",
                    "ключ компьютера неизвестен: его нет в known_hosts (запишите его, один раз "
                    "войдя туда командой ssh)")},
      {{"Permission denied"},
       Translatable("HelperSource",
                    "вход отвергнут: сервер SSH не принял ни одного ключа (пароль не "
                    "спрашивается: нужен ключ или агент ssh)")},
      {{"Connection closed", "Connection reset", "Broken pipe", "Timeout, server",
        "client_loop:", "Connection to "},
       Translatable("HelperSource", "соединение SSH прервалось")},
  };
  return kinds;
}

// The words of a line of the remote side's own, after kRemoteLine.
std::string_view RemoteWord(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string ExitText(int status) {
  if (WIFEXITED(status)) {
    return Substitute(Translate("HelperSource", "код выхода %1"),
                      {std::to_string(WEXITSTATUS(status))});
  }
  if (WIFSIGNALED(status)) {
    return Substitute(Translate("HelperSource", "сигнал %1"), {std::to_string(WTERMSIG(status))});
  }
  return Substitute(Translate("HelperSource", "состояние %1"), {std::to_string(status)});
}

// The helper's refusal of its command line in the user's language; the
// argument comes escaped from the helper.
std::string RefusalText(helper_protocol::Refusal refusal, const std::string& argument) {
  using enum helper_protocol::Refusal;
  const char* text = "";
  switch (refusal) {
    case kUnknownArgument:
      text = Translatable("HelperSource", "неизвестный аргумент '%1'");
      break;
    case kNoValue:
      text = Translatable("HelperSource", "параметру %1 нужно значение");
      break;
    case kOnePlace:
      text = Translatable("HelperSource",
                          "нужен один из параметров --interface и --address, один раз");
      break;
    case kNoInterfaceName:
      text = Translatable("HelperSource", "'%1' не может быть именем интерфейса");
      break;
    case kNoAddress:
      text = Translatable("HelperSource", "'%1' не IPv4-адрес");
      break;
    case kTwice:
      text = Translatable("HelperSource", "параметр %1 дан дважды");
      break;
    case kBufferRange:
      text = Translatable("HelperSource", "размер буфера — целое число КиБ от %2 до %3, а не '%1'");
      break;
    case kBufferLimit:
      text = Translatable("HelperSource",
                          "буфер в %1 КиБ больше %4 КиБ (256 МиБ) памяти ядра, которые "
                          "разрешены пользователю, не являющемуся root");
      break;
    case kFilterLength:
      text = Translatable("HelperSource", "выражение фильтра длиннее %5 байт");
      break;
    case kIpVersion:
      text = Translatable("HelperSource", "версия IP — 4 или 6, а не '%1'");
      break;
    case kNoPlace:
      text = Translatable("HelperSource",
                          "не сказано, где захватывать: нужен --interface или --address");
      break;
    case kTerminal:
      text = Translatable("HelperSource", "стандартный вывод — терминал");
      break;
    case kPromiscuous:
      text = Translatable("HelperSource", "неразборчивый режим — yes или no, а не '%1'");
      break;
    case kSession:
      text = Translatable("HelperSource",
                          "сеанс SSH — «АДРЕС-КЛИЕНТА ПОРТ АДРЕС-СЕРВЕРА ПОРТ», а не '%1'");
      break;
  }
  return Substitute(
      Translate("HelperSource", text),
      {argument, std::to_string(kMinCaptureBufferKiB), std::to_string(kMaxCaptureBufferKiB),
       std::to_string(kMaxUserCaptureBufferKiB), std::to_string(helper_protocol::kMaxFilterBytes)});
}

}  // namespace

std::string FindCaptureHelper() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return kHelperName;
  const std::string folder = Folder(std::string(self, static_cast<std::size_t>(length)));
  const std::string beside = folder + "/" + kHelperName;
  const std::string installed = Folder(folder) + "/libexec/tarvelin/" + kHelperName;
  // The first that is there, whether this user may run it or not: one that
  // only a group may run is then refused by name (EACCES) when it starts.
  for (const auto& candidate : {beside, installed}) {
    struct stat info {};
    if (stat(candidate.c_str(), &info) != 0) continue;
    // The file itself (the build tree links to it): its capabilities are set there.
    char real[PATH_MAX];
    return realpath(candidate.c_str(), real) ? std::string(real) : candidate;
  }
  // Neither is there: named where it belongs, beside an installed program's
  // folder or beside the program.
  return folder.ends_with("/bin") ? installed : beside;
}

HelperSource::HelperSource() : HelperSource(Options{}) {}

HelperSource::HelperSource(Options options) : options_(std::move(options)) {}

HelperSource::~HelperSource() {
  Close();
  for (const int fd : {messagesFd_, inputFd_, drainFd_}) {
    if (fd >= 0) ::close(fd);
  }
}

std::vector<std::string> HelperSource::SshCommandLine() const {
  const RemoteTarget& remote = *options_.remote;
  std::vector<std::string> line = options_.sshCommand;
  if (line.empty()) line.push_back("ssh");
  line.insert(line.end(), {"-T", "-o", "BatchMode=yes", "-o",
                           "ConnectTimeout=" + std::to_string(kConnectTimeoutSeconds)});
  if (remote.port != 0) line.insert(line.end(), {"-p", std::to_string(remote.port)});
  if (!remote.user.empty()) line.insert(line.end(), {"-l", remote.user});
  line.insert(line.end(), {remote.host, "--"});

  // The remote command: sh running our script, every value an argument of
  // its own, quoted for the remote shell.
  const bool tcpdump = options_.remoteHelper == kTcpdumpHelper;
  std::string filter = options_.filter;
  std::vector<std::string> helperOptions;
  if (tcpdump) {
    // tcpdump's kernel filter keeps the IP versions asked for, as the
    // helper's base filter does.
    const std::string versions = options_.capture.families == IpFamilies::kIpv4Only   ? "ip"
                                 : options_.capture.families == IpFamilies::kIpv6Only ? "ip6"
                                                                                      : "ip or ip6";
    filter = filter.empty() ? versions : "(" + versions + ") and (" + filter + ")";
    helperOptions = {"-B", std::to_string(options_.capture.bufferKiB)};
    if (!options_.capture.promiscuous) helperOptions.push_back("-p");
  } else {
    helperOptions = {"--buffer", std::to_string(options_.capture.bufferKiB)};
    if (options_.capture.families != IpFamilies::kBoth) {
      helperOptions.insert(
          helperOptions.end(),
          {"--ip", options_.capture.families == IpFamilies::kIpv4Only ? "4" : "6"});
    }
    if (!options_.capture.promiscuous) {
      helperOptions.insert(helperOptions.end(), {"--promiscuous", "no"});
    }
  }
  std::vector<std::string> command{
      "sh",  "-c", std::string(kRemoteScript), "tarvelin", options_.remoteHelper, remote.interface,
      filter};
  command.insert(command.end(), helperOptions.begin(), helperOptions.end());
  line.push_back(ShellCommandLine(command));
  return line;
}

std::optional<SourceError> HelperSource::Open(const std::string& bindAddress) {
  endFailure_.reset();
  saveError_.clear();
  if (options_.remote) {
    RemoteTarget computer = *options_.remote;
    computer.interface.clear();  // the computer alone
    path_ = helper_protocol::Escape(RemoteTargetText(computer));
    options_.attributeProcesses = false;  // the sockets are the other computer's
    if (const int code = spool_.Open(options_.spool); code != 0) {
      return SourceError{code, spool_.Folder() + ": " + SystemErrorDescription(code)};
    }
    return Started(Start(SshCommandLine()));
  }
  path_ = options_.helperPath.empty() ? FindCaptureHelper() : options_.helperPath;
  std::vector<std::string> arguments{path_};
  if (!options_.interfaceName.empty()) {
    arguments.insert(arguments.end(), {"--interface", options_.interfaceName});
  } else {
    // Text that is no address is carried by no interface; the helper is not asked.
    in_addr address{};
    if (inet_pton(AF_INET, bindAddress.c_str(), &address) != 1) {
      return SourceError{EADDRNOTAVAIL, SystemErrorDescription(EADDRNOTAVAIL)};
    }
    arguments.insert(arguments.end(), {"--address", bindAddress});
  }
  arguments.insert(arguments.end(), {"--buffer", std::to_string(options_.capture.bufferKiB)});
  if (options_.capture.families != IpFamilies::kBoth) {
    arguments.insert(arguments.end(),
                     {"--ip", options_.capture.families == IpFamilies::kIpv4Only ? "4" : "6"});
  }
  if (!options_.capture.promiscuous) {
    arguments.insert(arguments.end(), {"--promiscuous", "no"});
  }
  if (!options_.filter.empty()) arguments.insert(arguments.end(), {"--filter", options_.filter});

  // The spool's file first: without it no helper is started.
  if (const int code = spool_.Open(options_.spool); code != 0) {
    return SourceError{code, spool_.Folder() + ": " + SystemErrorDescription(code)};
  }
  return Started(Start(arguments));
}

std::optional<SourceError> HelperSource::Started(std::optional<SourceError> error) {
  if (!error) error = AwaitReady();
  if (!error && !IsSupportedLinkType(stream_.LinkType())) {
    const char* name = pcap_datalink_val_to_name(stream_.LinkType());
    error = SourceError{0, "link type " +
                               (name ? std::string(name) : std::to_string(stream_.LinkType())) +
                               " is not supported"};
  }
  if (!error && !options_.savePath.empty()) {
    if (const int code =
            saver_.Create(options_.savePath, stream_.LinkType(), pcap_snapshot(stream_.Handle()));
        code != 0) {
      error = SourceError{code, options_.savePath + ": " + SystemErrorDescription(code)};
    }
  }
  if (!error && options_.attributeProcesses) {
    // The own addresses of the interface the helper captures on (of every
    // interface for "any"), and the sockets as the capture starts.
    ownAddresses_ = OwnAddresses();
    for (const NetworkInterface& network : ReadNetworkInterfaces()) {
      if (interface_ != "any" && network.name != interface_) continue;
      for (const std::string& dotted : network.addresses) {
        if (const auto ipv4 = ParseIpv4(dotted)) ownAddresses_.Add(MappedIpv4(ipv4->data()));
      }
      for (const Ipv6Address& address : network.ipv6Addresses) ownAddresses_.Add(address);
    }
    owners_ = std::make_unique<SocketOwners>();
    owners_->Refresh();
  }
  if (!error) {
    try {
      reader_ = std::thread(&HelperSource::ReadStream, this);
    } catch (const std::system_error& e) {
      error = SourceError{e.code().value(), SystemErrorDescription(e.code().value())};
    }
  }
  if (error) {
    saver_.Close();
    stream_.Close();
    EndHelper();
    spool_.Close();
    // Interrupted while it started: no failure, the capture ends at once.
    if (stream_.Interrupted()) error.reset();
    // Otherwise nothing is reported at Close() for a capture that never started.
    closed_ = error.has_value();
    if (error && filterRefused_ && options_.onFilterRefused) {
      options_.onFilterRefused(*filterRefused_);
    }
    return error;
  }
  closed_ = false;
  capturing_.store(true);
  if (options_.onAddresses) options_.onAddresses(addresses_);
  if (options_.onReady) options_.onReady(interface_);
  return std::nullopt;
}

std::optional<SourceError> HelperSource::Start(const std::vector<std::string>& arguments) {
  int stream[2] = {-1, -1};
  int messages[2] = {-1, -1};
  if (pipe2(stream, O_CLOEXEC) != 0 || pipe2(messages, O_CLOEXEC) != 0) {
    const int code = errno;
    for (const int fd : {stream[0], stream[1]}) {
      if (fd >= 0) ::close(fd);
    }
    return SourceError{code, SystemErrorDescription(code)};
  }
  // A larger pipe keeps the helper from waiting on each report; the system's
  // limit for users may be lower, and then the pipe stays as it is.
  for (int bytes = kPipeBytes; bytes >= 64 * 1024; bytes /= 2) {
    if (fcntl(stream[0], F_SETPIPE_SZ, bytes) >= 0) break;
  }

  // A remote helper ends when the SSH client's standard input ends: a pipe
  // that stays open here until the capture ends (or this process does).
  int input[2] = {-1, -1};
  if (options_.remote && pipe2(input, O_CLOEXEC) != 0) {
    const int code = errno;
    for (const int fd : {stream[0], stream[1], messages[0], messages[1]}) ::close(fd);
    return SourceError{code, SystemErrorDescription(code)};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options_.remote) {
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, stream[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, messages[1], STDERR_FILENO);
  // Nothing else of this program's: a descriptor some library left open
  // without close-on-exec does not reach the helper.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own: the terminal's Ctrl-C reaches this program, which
  // then ends the helper itself after the last datagram.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The helper needs nothing from the environment and gets none of it; the
  // SSH client, found in the PATH, needs the user's (HOME, SSH_AUTH_SOCK ...).
  char* environment[] = {nullptr};
  pid_t pid = -1;
  const int spawned = options_.remote ? posix_spawnp(&pid, arguments.front().c_str(), &actions,
                                                     &attributes, argv.data(), environ)
                                      : posix_spawn(&pid, path_.c_str(), &actions, &attributes,
                                                    argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(stream[1]);
  ::close(messages[1]);
  if (input[0] >= 0) ::close(input[0]);
  if (spawned != 0) {
    ::close(stream[0]);
    ::close(messages[0]);
    if (input[1] >= 0) ::close(input[1]);
    const std::string program =
        options_.remote ? helper_protocol::Escape(arguments.front()) : path_;
    return SourceError{spawned, program + ": " + SystemErrorDescription(spawned)};
  }
  inputFd_ = input[1];
  pid_.store(pid);
  messagesFd_ = messages[0];
  fcntl(messagesFd_, F_SETFL, fcntl(messagesFd_, F_GETFL) | O_NONBLOCK);
  messagesEnded_ = false;
  ready_ = false;
  addresses_.clear();
  failure_.reset();
  filterRefused_.reset();
  failedWhileCapturing_ = false;
  firstMessage_.clear();
  partialLine_.clear();
  otherLines_.clear();
  remoteMissing_.reset();
  remoteDenied_.reset();
  remoteSignal_ = 0;

  // The stream is read once the helper has said that it captures; until
  // then the descriptor waits here.
  streamFd_ = stream[0];
  return std::nullopt;
}

void HelperSource::ReadOtherRemoteLine(const std::string& text) {
  std::string_view rest = text;
  if (rest.starts_with(kRemoteLine)) {
    rest.remove_prefix(kRemoteLine.size());
    const std::string_view word = RemoteWord(rest);
    if (word == "no-helper") {
      remoteMissing_ = std::string(rest);
    } else if (word == "denied") {
      remoteDenied_ = std::string(rest);
    } else if (word == "killed") {
      int signal = 0;
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), signal);
      if (error == std::errc() && end == rest.data() + rest.size() && signal > 0) {
        remoteSignal_ = signal;
      }
    }
    return;
  }
  // tcpdump's: where it captures, and its counts at its end.
  if (options_.remoteHelper == kTcpdumpHelper) {
    constexpr std::string_view kListening = "tcpdump: listening on ";
    if (rest.starts_with(kListening)) {
      rest.remove_prefix(kListening.size());
      tcpdumpInterface_ = std::string(rest.substr(0, rest.find(',')));
    }
    const auto count = [&rest](std::string_view label, std::atomic<std::uint64_t>& to) {
      if (!rest.ends_with(label)) return;
      std::uint64_t value = 0;
      const std::string_view number = rest.substr(0, rest.size() - label.size());
      const auto [end, error] =
          std::from_chars(number.data(), number.data() + number.size(), value);
      if (error == std::errc() && end == number.data() + number.size()) to.store(value);
    };
    count(" packets received by filter", received_);
    count(" packets dropped by kernel", dropped_);
  }
  if (otherLines_.size() == kOtherLinesKept) otherLines_.erase(otherLines_.begin());
  otherLines_.push_back(text);
}

SourceError HelperSource::RemoteError(const SourceError& error) const {
  // Where the interface is missing there: named, with the computer.
  const std::string& name = options_.remote->interface;
  if ((error.code == ENODEV || error.code == EADDRNOTAVAIL) && !name.empty()) {
    return SourceError{
        0, path_ + ": " + CaptureTargetProblem(error.code, helper_protocol::Escape(name))};
  }
  // This computer's hints (setcap, the group) are not for the other one's helper.
  return SourceError{0, path_ + ": tarvelin-capture: " + error.description};
}

std::optional<SourceError> HelperSource::RemoteFailure(bool capturing) const {
  const auto failure = [this](const std::string& words) {
    return SourceError{0, path_ + ": " + words};
  };
  if (remoteMissing_) {
    if (remoteMissing_->empty()) {
      return failure(Translate("HelperSource",
                               "там нет tarvelin-capture (ни в /usr/libexec/tarvelin/, ни в "
                               "/usr/local/libexec/tarvelin/, ни в PATH); другую программу "
                               "захвата называет --remote-helper ПУТЬ, а tcpdump там — "
                               "--remote-helper tcpdump"));
    }
    return failure(
        Substitute(Translate("HelperSource", "там нет программы %1"), {*remoteMissing_}));
  }
  if (remoteDenied_) {
    std::string_view rest = *remoteDenied_;
    const std::string group(RemoteWord(rest));
    return failure(Substitute(
        Translate("HelperSource",
                  "пользователю там нельзя запускать %1: это могут только члены группы '%2'; "
                  "root того компьютера добавляет его командой sudo usermod -aG %2 ПОЛЬЗОВАТЕЛЬ"),
        {std::string(rest), group.empty() ? "?" : group}));
  }
  if (remoteSignal_ != 0) {
    return failure(Substitute(Translate("HelperSource", "программу захвата там завершил сигнал %1"),
                              {std::to_string(remoteSignal_)}));
  }
  if (!WIFEXITED(exitStatus_) || WEXITSTATUS(exitStatus_) != 255) return std::nullopt;
  // The SSH client's own failure: in our words, with its line.
  for (const SshFailureKind& kind : SshFailureKinds()) {
    for (const std::string_view needle : kind.needles) {
      for (const std::string& line : otherLines_) {
        if (line.find(needle) == std::string::npos) continue;
        return failure(Translate("HelperSource", kind.words) + " (OpenSSH: " + line + ")");
      }
    }
  }
  std::string words = capturing ? Translate("HelperSource", "соединение SSH прервалось")
                                : Translate("HelperSource", "ssh завершился, не начав захват");
  words += " (" + ExitText(exitStatus_) + ")";
  if (!otherLines_.empty()) words += " (OpenSSH: " + otherLines_.back() + ")";
  return failure(words);
}

void HelperSource::ReadMessages() {
  if (messagesFd_ < 0 || messagesEnded_) return;
  char chunk[4096];
  while (true) {
    const ssize_t n = ::read(messagesFd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno != EAGAIN) messagesEnded_ = true;
      break;
    }
    if (n == 0) {
      messagesEnded_ = true;
      break;
    }
    partialLine_.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = partialLine_.find('\n', start)) != std::string::npos;
         start = end + 1) {
      std::string_view raw = std::string_view(partialLine_).substr(start, end - start);
      // The SSH client ends its own lines with CR LF.
      if (options_.remote && raw.ends_with('\r')) raw.remove_suffix(1);
      const auto line = helper_protocol::ParseLine(raw);
      switch (line.kind) {
        case helper_protocol::Line::kReadyLine:
          ready_ = true;
          interface_ = line.text;
          break;
        case helper_protocol::Line::kAddressLine:
          // Those told before the ready line; a helper that tells without
          // end is not followed.
          if (!ready_ && addresses_.size() < kAddressesKept) addresses_.push_back(line.text);
          break;
        case helper_protocol::Line::kCountsLine:
          received_.store(line.received);
          dropped_.store(line.dropped);
          break;
        case helper_protocol::Line::kErrorLine:
          if (!failure_) {
            failure_ = SourceError{line.code,
                                   line.code != 0 ? SystemErrorDescription(line.code) : line.text};
            if (options_.remote) failure_ = RemoteError(*failure_);
            // Read in one go with the ready line, it still ends the capture, not its start.
            failedWhileCapturing_ = ready_;
          }
          break;
        case helper_protocol::Line::kBadFilterLine:
          if (!failure_) {
            failure_ = SourceError{0, line.text};
            filterRefused_ = line.text;
            failedWhileCapturing_ = ready_;
          }
          break;
        case helper_protocol::Line::kRefusedLine:
          // The words and the usage that follow are for a person who runs
          // the helper by hand: the refusal is told once, here.
          if (!failure_) {
            failure_ = SourceError{0, path_ + (options_.remote ? ": tarvelin-capture: " : ": ") +
                                          RefusalText(line.refusal, line.text)};
          }
          break;
        case helper_protocol::Line::kOther:
          if (options_.remote) {
            ReadOtherRemoteLine(line.text);
          } else if (firstMessage_.empty()) {
            firstMessage_ = line.text;
          }
          break;
      }
    }
    partialLine_.erase(0, start);
    // A helper that writes without ever ending a line is not followed further.
    if (partialLine_.size() > 65536) partialLine_.clear();
  }
}

std::optional<SourceError> HelperSource::AwaitReady() {
  // tcpdump tells no readiness: the stream's header is its sign.
  const bool tcpdump = options_.remote && options_.remoteHelper == kTcpdumpHelper;
  bool streamEnded = false;
  // A computer that logs in and then says nothing is not waited for without end.
  const auto deadline = std::chrono::steady_clock::now() + options_.remoteReadyLimit;
  while (!ready_ && !failure_ && !messagesEnded_) {
    if (stream_.Interrupted()) return SourceError{EINTR, SystemErrorDescription(EINTR)};
    int timeout = -1;
    if (options_.remote) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        EndHelper();
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(options_.remoteReadyLimit);
        return SourceError{
            0, path_ + ": " +
                   Substitute(Translate("HelperSource",
                                        "захват там не начался за %1 с: программа захвата или "
                                        "сервер SSH там не отвечают"),
                              {std::to_string(seconds.count())})};
      }
      timeout = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
    }
    pollfd fds[3] = {{messagesFd_, POLLIN, 0},
                     {stream_.WakeFd(), POLLIN, 0},
                     {tcpdump && !streamEnded ? streamFd_ : -1, POLLIN, 0}};
    if (poll(fds, 3, timeout) < 0 && errno != EINTR) {
      const int code = errno;
      return SourceError{code, SystemErrorDescription(code)};
    }
    ReadMessages();
    if (fds[2].revents & POLLIN) {
      ready_ = true;
      ReadMessages();  // where it listens, when it has said so already
      interface_ = !tcpdumpInterface_.empty() ? tcpdumpInterface_
                   : !options_.remote->interface.empty()
                       ? helper_protocol::Escape(options_.remote->interface)
                       : "?";
    } else if (fds[2].revents != 0) {
      streamEnded = true;  // its messages tell why
    }
  }
  if (failure_ && !failedWhileCapturing_) return failure_;
  if (!ready_) {
    // The helper ended (or closed its messages) without capturing.
    EndHelper();
    if (options_.remote) {
      if (auto failure = RemoteFailure(false)) return failure;
      // tcpdump's own word, or the last line there.
      std::string said;
      for (const std::string& line : otherLines_) {
        if (line.starts_with("tcpdump: ") && said.empty()) said = line;
      }
      if (said.empty() && !otherLines_.empty()) said = otherLines_.back();
      if (!said.empty()) return SourceError{0, path_ + ": " + said};
    }
    return SourceError{
        0, path_ + ": " +
               (firstMessage_.empty()
                    ? Substitute(Translate("HelperSource", "завершилась, не начав захват (%1)"),
                                 {ExitText(exitStatus_)})
                    : firstMessage_)};
  }
  const int fd = streamFd_;
  streamFd_ = -1;
  // The stream is read out as the SSH client ends, so that it can pass on
  // the remote helper's last lines.
  if (options_.remote) drainFd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (!stream_.Open(fd, messagesFd_, [this] {
        ReadMessages();
        FlushSaved();
      })) {
    if (stream_.Interrupted()) return SourceError{EINTR, SystemErrorDescription(EINTR)};
    return SourceError{0, path_ + ": " + stream_.Error()};
  }
  return std::nullopt;
}

void HelperSource::ReadStream() {
  const int linkType = stream_.LinkType();
  while (true) {
    const pcap_pkthdr* header = nullptr;
    const unsigned char* frame = nullptr;
    const auto status = stream_.Next(header, frame);
    if (status != PcapStream::Status::kFrame) {
      if (!stream_.Interrupted()) StreamEnded(status);
      break;
    }
    CapturedFrame captured = FrameOf(*header, frame, linkType);
    // Attributed before it is saved: a pcapng file keeps the program as its comment.
    if (owners_) captured.process = ProcessOf(captured);
    if (saver_.IsOpen()) {
      // A frame that cannot be saved ends the capture: the file would lack it.
      if (const int code = saver_.Write(captured); code != 0) {
        saveError_ = options_.savePath + ": " + SystemErrorDescription(code);
        endFailure_ = SourceError{code, saveError_};
        break;
      }
      if (options_.saveEveryFrame && !FlushSaved()) break;
    }
    spool_.Append(captured);
  }
  // What the spool holds is still reported; then the end, and why.
  spool_.Finish();
}

std::string_view HelperSource::ProcessOf(const CapturedFrame& frame) {
  static const std::string kNoSocket = "?";
  const std::span<const std::uint8_t> datagram = StripLinkLayer(frame.linkType, frame.bytes);
  const std::optional<Flow> flow = TransportFlow(datagram.data(), datagram.size());
  const std::string& text =
      flow ? owners_->Attribute(*flow, ownAddresses_.EndsOf(*flow)) : kNoSocket;
  // A run of frames of one program, as a flood is, costs a comparison each.
  if (text != lastProcess_) lastProcess_ = *processTexts_.insert(text).first;
  return lastProcess_;
}

int HelperSource::Receive(ReceiveBuffer& buffer) {
  hasFrame_ = false;
  while (true) {
    switch (spool_.Next(frame_)) {
      case CaptureSpool::Take::kFrame:
        break;
      case CaptureSpool::Take::kEnd:
        endKnown_ = true;
        return kEndOfSource;
      case CaptureSpool::Take::kInterrupted:
        return kEndOfSource;
      case CaptureSpool::Take::kFailed:
        spoolFailure_ = SourceError{
            spool_.Error(), spool_.Folder() + ": " + SystemErrorDescription(spool_.Error())};
        return kEndOfSource;
    }
    const auto datagram = StripLinkLayer(frame_.linkType, frame_.bytes);
    // The kernel's filter passes only the versions asked for; frames it took
    // before the filter was set are left out here.
    if (!passedOver_.Takes(datagram, options_.capture.families)) continue;
    const auto length = std::min(datagram.size(), buffer.size());
    std::memcpy(buffer.data(), datagram.data(), length);
    datagrams_.fetch_add(1);
    hasFrame_ = true;
    return static_cast<int>(length);
  }
}

std::optional<SourceError> HelperSource::EndFailure() const {
  if (spoolFailure_) return spoolFailure_;
  // The reading thread's word is read only once the spool has passed it on.
  return endKnown_ ? endFailure_ : std::nullopt;
}

std::optional<CapturedFrame> HelperSource::LastFrame() const {
  if (!hasFrame_) return std::nullopt;
  return frame_;
}

void HelperSource::Interrupt() {
  stream_.Interrupt();
  spool_.Interrupt();
}

bool HelperSource::FlushSaved() {
  if (!saver_.IsOpen() || !saveError_.empty()) return true;
  const int code = saver_.Flush();
  if (code == 0) return true;
  saveError_ = options_.savePath + ": " + SystemErrorDescription(code);
  endFailure_ = SourceError{code, saveError_};
  // A wait for the next frame ends: the stream is read no further.
  stream_.Interrupt();
  return false;
}

void HelperSource::StreamEnded(PcapStream::Status status) {
  // A stream that reached its end was closed by the helper, which has ended
  // or is ending: how it ended is the news. One that went on with bytes that
  // are no pcap comes from a helper that is still running, and is ended here.
  const bool damaged = status == PcapStream::Status::kError && !stream_.AtEnd();
  EndHelper(damaged ? std::chrono::milliseconds(0) : kEndWait);
  std::optional<SourceError> remote;
  if (!failure_ && options_.remote) remote = RemoteFailure(true);
  if (failure_) {
    endFailure_ = failure_;  // the helper said why, with its error number
  } else if (remote) {
    endFailure_ = remote;
  } else if (damaged) {
    endFailure_ = SourceError{
        0, path_ + ": " + Translate("HelperSource", "передала повреждённый поток данных")};
  } else {
    endFailure_ = SourceError{
        0, path_ + ": " +
               Substitute(Translate("HelperSource", "завершилась во время захвата (%1)"),
                          {ExitText(exitStatus_)})};
  }
}

void HelperSource::EndHelper(std::chrono::milliseconds grace) {
  if (streamFd_ >= 0) ::close(streamFd_);
  streamFd_ = -1;
  const int pid = pid_.load();
  const auto closeRemote = [this] {
    for (int* fd : {&inputFd_, &drainFd_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  };
  if (pid < 0) {
    closeRemote();
    return;
  }
  // Its last counts arrive before its messages end. The grace for it to end
  // by itself is cut short by Interrupt().
  const auto waitForExit = [&](std::chrono::steady_clock::duration limit, bool grace) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      ReadMessages();
      if (waitpid(pid, &exitStatus_, WNOHANG) == pid) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      if (grace && stream_.Interrupted()) return false;
      pollfd fds[3] = {{messagesEnded_ ? -1 : messagesFd_, POLLIN, 0},
                       {grace ? stream_.WakeFd() : -1, POLLIN, 0},
                       {drainFd_, POLLIN, 0}};
      poll(fds, 3, 20);
      if (fds[2].revents & POLLIN) {
        char dropped[65536];
        if (::read(drainFd_, dropped, sizeof dropped) <= 0) {
          ::close(drainFd_);
          drainFd_ = -1;
        }
      } else if (fds[2].revents != 0) {
        ::close(drainFd_);
        drainFd_ = -1;
      }
    }
  };
  bool ended = grace.count() > 0 && waitForExit(grace, true);
  if (!ended && inputFd_ >= 0) {
    // A remote helper ends at the end of its input, and the SSH client once
    // it has passed on the helper's last lines.
    ::close(inputFd_);
    inputFd_ = -1;
    if (ready_) ended = waitForExit(kEndWait, false);
  }
  if (!ended) {
    kill(pid, SIGTERM);
    ended = waitForExit(kEndWait, false);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &exitStatus_, 0) < 0 && errno == EINTR) {
    }
  }
  ReadMessages();
  pid_.store(-1);
  if (messagesFd_ >= 0) ::close(messagesFd_);
  messagesFd_ = -1;
  closeRemote();
}

void HelperSource::Close() {
  hasFrame_ = false;
  if (closed_) return;
  closed_ = true;
  capturing_.store(false);
  // The reading thread stops where it is; what the spool holds is dropped.
  stream_.Interrupt();
  spool_.Interrupt();
  if (reader_.joinable()) reader_.join();
  if (saver_.IsOpen()) {
    if (const int code = saver_.Close(); code != 0 && saveError_.empty()) {
      saveError_ = options_.savePath + ": " + SystemErrorDescription(code);
    }
  }
  stream_.Close();  // the helper finds no reader and ends
  EndHelper();
  spool_.Close();  // its file is gone with its descriptor
  if (options_.onClose) {
    CaptureStats stats = Stats();
    stats.saveError = saveError_;
    options_.onClose(stats);
  }
}

CaptureStats HelperSource::Stats() const {
  CaptureStats stats;
  stats.datagrams = datagrams_.load();
  stats.received = received_.load();
  stats.dropped = dropped_.load();
  stats.spoolDropped = spool_.Dropped();
  const PassedOver passed = passedOver_.Counts();
  stats.notIp = passed.notIp;
  stats.otherVersion = passed.otherVersion;
  if (const int error = spool_.GetCounts().fileError; error != 0) {
    stats.spoolError = spool_.Folder() + ": " + SystemErrorDescription(error);
  }
  return stats;
}

}  // namespace tarvelin
