// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-capture: the only Tarvelin program that needs the right to capture.
//
// It opens the live capture on one interface, gives up every capability it
// holds for good, sets the caller's capture filter (if any) in the kernel, and
// writes the frames it passes to standard output (a pipe or a file, never a
// terminal) as a pcap stream. Standard error carries one line for each event
// (see core/capture_helper_protocol.h); a byte that came from the caller is
// never repeated there unescaped. It reads no file named by its caller and
// writes none; it ends when its reader goes away or on SIGTERM/SIGINT. It
// never waits on its output: while the reader is behind, frames wait in the
// kernel's buffer (which drops what no longer fits) and the kernel's counts
// are still told once a second.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include "capture/live_capture.h"
#include "capture/pcap_error.h"
#include "core/capture_helper_protocol.h"
#include "core/datagram_source.h"
#include "core/ip_address.h"
#include "core/pcap_format.h"
#include "core/remote_command.h"
#include "platform/interfaces.h"
#include "platform/system_error.h"

namespace tarvelin {
namespace {

constexpr std::string_view kUsage =
    "Usage: tarvelin-capture --interface NAME|any [OPTION...] > PIPE-OR-FILE\n"
    "       tarvelin-capture --address A.B.C.D [OPTION...] > PIPE-OR-FILE\n"
    "Options: --buffer KIB, --filter EXPR, --ip 4|6 (one IP version only),\n"
    "         --promiscuous yes|no (default yes),\n"
    "         --session \"CLIENT CPORT SERVER SPORT\" (an SSH session to leave out)\n";

struct Arguments {
  std::string interfaceName;
  std::string address;
  LiveCaptureSettings settings;
  std::optional<std::string> filter;  // the capture filter expression, as given
  // The filter expression that leaves out the SSH session carrying the
  // stream (--session), when the helper runs on another computer.
  std::optional<std::string> exclusion;
};

void Say(std::string_view line) {
  std::string text(line);
  text += '\n';
  // One write per line, so that a reader never sees half a line.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool ParseNumber(std::string_view text, long long low, long long high, long long& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// A name as the kernel allows it for an interface: at most 15 bytes, not "."
// or "..", and no '/', ':' or white space (which for the kernel includes the
// byte 0xa0). Any other byte may stand in it.
bool IsInterfaceName(std::string_view name) {
  if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == ':' || c == ' ' || (u >= '\t' && u <= '\r') || u == 0xa0) return false;
  }
  return true;
}

// A caller's bytes as a message may repeat them: quoted and escaped.
std::string Quoted(std::string_view text) { return "'" + helper_protocol::Escape(text) + "'"; }

// A refused command line: the reason and its argument for the front end, the
// same in words for a person.
struct Refused {
  helper_protocol::Refusal reason;
  std::string argument;
  std::string words;
};

// Returns why the command line is refused, or nothing.
std::optional<Refused> ParseArguments(int argc, char** argv, Arguments& out) {
  using enum helper_protocol::Refusal;
  bool bufferGiven = false;
  bool ipGiven = false;
  bool promiscuousGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option != "--interface" && option != "--address" && option != "--buffer" &&
        option != "--filter" && option != "--ip" && option != "--promiscuous" &&
        option != "--session") {
      return Refused{kUnknownArgument, std::string(option), "unknown argument " + Quoted(option)};
    }
    if (i + 1 >= argc) {
      return Refused{kNoValue, std::string(option),
                     "option " + std::string(option) + " needs a value"};
    }
    const std::string_view value = argv[++i];
    if (option == "--interface" || option == "--address") {
      if (!out.interfaceName.empty() || !out.address.empty()) {
        return Refused{kOnePlace, "", "give one of --interface and --address, once"};
      }
      if (option == "--interface") {
        if (!IsInterfaceName(value)) {
          return Refused{kNoInterfaceName, std::string(value),
                         Quoted(value) + " is no interface name"};
        }
        out.interfaceName = value;
      } else {
        if (!IsDottedAddress(value)) {
          return Refused{kNoAddress, std::string(value), Quoted(value) + " is no IPv4 address"};
        }
        out.address = value;
      }
    } else if (option == "--buffer") {
      long long kib = 0;
      if (bufferGiven) return Refused{kTwice, "--buffer", "option --buffer is given twice"};
      if (!ParseNumber(value, kMinCaptureBufferKiB, kMaxCaptureBufferKiB, kib)) {
        return Refused{kBufferRange, std::string(value),
                       "option --buffer needs a whole number of KiB from " +
                           std::to_string(kMinCaptureBufferKiB) + " to " +
                           std::to_string(kMaxCaptureBufferKiB) + ", not " + Quoted(value)};
      }
      if (kib > kMaxUserCaptureBufferKiB && getuid() != 0) {
        return Refused{kBufferLimit, std::to_string(kib),
                       "option --buffer: " + std::to_string(kib) + " KiB is more than the " +
                           std::to_string(kMaxUserCaptureBufferKiB) +
                           " KiB (256 MiB) of kernel memory allowed to a user who is not root"};
      }
      bufferGiven = true;
      out.settings.bufferKiB = static_cast<int>(kib);
    } else if (option == "--filter") {
      if (out.filter) return Refused{kTwice, "--filter", "option --filter is given twice"};
      // Not repeated: it is long, and libpcap reads it only once no right is held.
      if (value.size() > helper_protocol::kMaxFilterBytes) {
        return Refused{kFilterLength, "",
                       "option --filter: the expression is longer than " +
                           std::to_string(helper_protocol::kMaxFilterBytes) + " bytes"};
      }
      out.filter = std::string(value);
    } else if (option == "--ip") {
      if (ipGiven) return Refused{kTwice, "--ip", "option --ip is given twice"};
      if (value != "4" && value != "6") {
        return Refused{kIpVersion, std::string(value),
                       "option --ip needs 4 or 6, not " + Quoted(value)};
      }
      ipGiven = true;
      out.settings.families = value == "4" ? IpFamilies::kIpv4Only : IpFamilies::kIpv6Only;
    } else if (option == "--promiscuous") {
      if (promiscuousGiven) {
        return Refused{kTwice, "--promiscuous", "option --promiscuous is given twice"};
      }
      if (value != "yes" && value != "no") {
        return Refused{kPromiscuous, std::string(value),
                       "option --promiscuous needs yes or no, not " + Quoted(value)};
      }
      promiscuousGiven = true;
      out.settings.promiscuous = value == "yes";
    } else if (option == "--session") {
      if (out.exclusion) return Refused{kTwice, "--session", "option --session is given twice"};
      out.exclusion = SshSessionExclusion(value);
      if (!out.exclusion) {
        return Refused{kSession, std::string(value),
                       "option --session needs \"CLIENT-ADDRESS CLIENT-PORT SERVER-ADDRESS "
                       "SERVER-PORT\", not " +
                           Quoted(value)};
      }
    }
  }
  if (out.interfaceName.empty() && out.address.empty()) {
    return Refused{kNoPlace, "", "say where to capture: --interface NAME or --address A.B.C.D"};
  }
  // Binary frames would garble the terminal.
  if (isatty(STDOUT_FILENO)) {
    return Refused{kTerminal, "",
                   "standard output is a terminal: send the pcap stream to a pipe or a file"};
  }
  return std::nullopt;
}

// Gives up every capability for good: none effective, permitted or
// inheritable, none ambient, and (when the right to do so is held) none in the
// bounding set, with the root exceptions of exec switched off and locked. With
// no_new_privs no later exec can grant any back.
bool DropCapabilities() {
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);

  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const bool maySetPcap = (data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP));
  if (maySetPcap) {
    const unsigned long bits = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                               SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
                               SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;
    if (prctl(PR_SET_SECUREBITS, bits, 0, 0, 0) != 0) return false;
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
    }
  }

  std::memset(data, 0, sizeof data);
  header = {_LINUX_CAPABILITY_VERSION_3, 0};
  if (syscall(SYS_capset, &header, data) != 0) return false;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;

  // Check: nothing is left.
  header = {_LINUX_CAPABILITY_VERSION_3, 0};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (const auto& set : data) {
    if (set.effective || set.permitted || set.inheritable) return false;
  }
  return true;
}

// The pcap stream on standard output, which never makes the helper wait:
// records gather in a buffer and go out as far as the reader takes them
// (standard output is non-blocking); while the buffer holds kFull bytes or
// more no frames are taken from the kernel.
class Stream {
 public:
  static constexpr std::size_t kFull = 256 * 1024;

  explicit Stream(int fd) : fd_(fd) { buffer_.reserve(kFull + 65536 + 16); }

  void Header(int snapLength, int linkType) {
    buffer_ += PcapFileHeader(static_cast<std::uint32_t>(snapLength),
                              static_cast<std::uint32_t>(linkType));
  }

  void Frame(const pcap_pkthdr& header, const u_char* bytes) {
    AppendPcapRecord(buffer_, static_cast<std::uint32_t>(header.ts.tv_sec),
                     static_cast<std::uint32_t>(header.ts.tv_usec), std::span(bytes, header.caplen),
                     header.len);
  }

  std::size_t Pending() const { return buffer_.size() - sent_; }
  bool Full() const { return Pending() >= kFull; }

  // Writes what the reader takes now. Returns 0, or the error number of a
  // failed write (EPIPE: the reader has gone).
  int Write() {
    while (sent_ < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + sent_, buffer_.size() - sent_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0) return errno;
      if (n == 0) return EIO;
      sent_ += static_cast<std::size_t>(n);
    }
    if (sent_ == buffer_.size()) {
      buffer_.clear();
      sent_ = 0;
    } else if (sent_ >= kFull) {
      buffer_.erase(0, sent_);
      sent_ = 0;
    }
    return 0;
  }

 private:
  int fd_;
  std::string buffer_;
  std::size_t sent_ = 0;
};

void Counts(pcap_t* handle) {
  pcap_stat stats{};
  if (pcap_stats(handle, &stats) != 0) return;
  Say(helper_protocol::CountsLine(stats.ps_recv, stats.ps_drop));
}

// Errors of a look-up that say nothing of what was looked for.
bool OutOfResources(int code) {
  return code == EMFILE || code == ENFILE || code == ENOMEM || code == ENOBUFS;
}

// Whether the system has a network interface called `name`: 0, ENODEV, or
// the error that kept it from looking (EMFILE, ...). if_nametoindex() cannot
// be asked: it loses the error of the socket it needs.
int LookUpInterface(const std::string& name) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  ifreq request{};
  name.copy(request.ifr_name, sizeof request.ifr_name - 1);
  const int code = ioctl(fd, SIOCGIFINDEX, &request) == 0 ? 0 : errno;
  ::close(fd);
  return code;
}

// A failure, with its error number where one is known: then the reader shows
// the system's description of it in the user's language.
void Fail(SourceError error) {
  if (error.code == 0) error.code = PcapErrorNumber(error.description);
  if (error.description.empty()) error.description = std::strerror(error.code);
  Say(helper_protocol::ErrorLine(error.code, error.description));
}

// A failed write of the stream: the end of the capture. A reader that went
// away is no failure.
int OutputFailed(int code) {
  if (code == EPIPE) return 0;
  Fail(SourceError{code, std::string("standard output: ") + std::strerror(code)});
  return 1;
}

// Whether `program` lets every frame through: a lone "return the frame".
bool AcceptsEveryFrame(const bpf_program& program) {
  return program.bf_len == 1 && BPF_CLASS(program.bf_insns[0].code) == BPF_RET &&
         BPF_RVAL(program.bf_insns[0].code) == BPF_K && program.bf_insns[0].k != 0;
}

// Sets the caller's capture filter `expression` (when given) and the
// exclusion of an SSH session (when given) in the kernel, together with the
// base filter that OpenLiveCapture set: "(BASE) and (EXCLUSION) and
// (EXPRESSION)", in place of the base filter alone. Frames that the kernel
// had taken before are filtered by libpcap as they are read, so none that the
// filter refuses is written. libpcap reads the expression here, once no right
// is held. Returns the exit status: 0; 2 when libpcap refuses the expression
// (a "bad-filter" line says why); 1 when the filter cannot be set (an "error"
// line).
int SetCaptureFilter(pcap_t* handle, const std::optional<std::string>& expression,
                     const std::optional<std::string>& exclusion, IpFamilies families,
                     const std::string& name) {
  std::string both = std::string("(") + BaseCaptureFilter(families, name) + ")";
  if (exclusion) both += " and (" + *exclusion + ")";
  if (expression) {
    // The expression alone first: one that does not stand on its own (as
    // "ip) or (ip6") would otherwise take the base filter's place.
    bpf_program alone{};
    if (pcap_compile(handle, &alone, expression->c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
      Say(helper_protocol::BadFilterLine(pcap_geterr(handle)));
      return 2;
    }
    const bool everyFrame = AcceptsEveryFrame(alone);
    pcap_freecode(&alone);
    // Nothing to add (an expression of white space alone, ...).
    if (!everyFrame) both += " and (" + *expression + ")";
    // Nothing but the base filter: it stays as it was set.
    if (everyFrame && !exclusion) return 0;
  }
  // One that the base filter leaves nothing to pass ("ip6") is refused by
  // libpcap's optimiser; unoptimised, it passes nothing, as it should.
  bpf_program program{};
  if (pcap_compile(handle, &program, both.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0 &&
      pcap_compile(handle, &program, both.c_str(), 0, PCAP_NETMASK_UNKNOWN) != 0) {
    Say(helper_protocol::BadFilterLine(pcap_geterr(handle)));
    return 2;
  }
  const int set = pcap_setfilter(handle, &program);
  pcap_freecode(&program);
  if (set != 0) {
    Fail(SourceError{0, std::string("capture filter: ") + pcap_geterr(handle)});
    return 1;
  }
  return 0;
}

// The addresses of the interface `name` (of every interface for "any"), a
// line each: what the caller counts as the capture's own addresses (the
// other computer's, for a capture there).
void SayAddresses(const std::string& name) {
  for (const NetworkInterface& network : ReadNetworkInterfaces()) {
    if (name != kAllInterfaces && network.name != name) continue;
    for (const std::string& dotted : network.addresses) Say(helper_protocol::AddressLine(dotted));
    for (const Ipv6Address& address : network.ipv6Addresses) {
      Say(helper_protocol::AddressLine(Ipv6Text(address)));
    }
  }
}

struct Dispatch {
  Stream* stream;
  pcap_t* handle;
};

// Whether standard input, which poll() has marked, has ended: at its end, on
// a hang-up or a failure. What the caller writes there is read and dropped.
bool CallerHasGone() {
  char dropped[4096];
  const ssize_t n = ::read(STDIN_FILENO, dropped, sizeof dropped);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

int Capture(pcap_t* handle, const std::string& name, int signals) {
  char errorText[PCAP_ERRBUF_SIZE] = {};
  const int frames = pcap_get_selectable_fd(handle);
  const int outputFlags = fcntl(STDOUT_FILENO, F_GETFL);
  if (frames < 0 || pcap_setnonblock(handle, 1, errorText) != 0 || outputFlags < 0 ||
      fcntl(STDOUT_FILENO, F_SETFL, outputFlags | O_NONBLOCK) != 0) {
    Fail(SourceError{0, "cannot wait for frames"});
    return 1;
  }
  Stream stream(STDOUT_FILENO);
  stream.Header(pcap_snapshot(handle), pcap_datalink(handle));
  if (const int code = stream.Write()) return OutputFailed(code);
  SayAddresses(name);
  Say(helper_protocol::ReadyLine(name));

  // Standard input that is a pipe or a socket is the caller's channel (an
  // SSH session's, say): its end means the caller has gone, even while a
  // quiet interface gives nothing to write that would fail.
  struct stat input {};
  const bool watchInput =
      fstat(STDIN_FILENO, &input) == 0 && (S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode));

  using Clock = std::chrono::steady_clock;
  auto nextCounts = Clock::now() + std::chrono::seconds(1);
  Dispatch dispatch{&stream, handle};
  auto onFrame = [](u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    auto* to = reinterpret_cast<Dispatch*>(user);
    to->stream->Frame(*header, bytes);
    // The rest waits in the kernel's buffer until the reader has caught up.
    if (to->stream->Full()) pcap_breakloop(to->handle);
  };
  int status = 0;
  bool failing = false;  // the last read failed: wait a little before the next
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextCounts - Clock::now());
    int timeout = static_cast<int>(std::max<long long>(0, left.count()));
    if (failing) timeout = std::min(timeout, 100);
    const bool takeFrames = !failing && !stream.Full();
    // Standard output is watched for room and for its reader going away
    // (POLLERR); the signals end the capture, and so does the end of
    // standard input when it is a channel to the caller.
    pollfd fds[4] = {{frames, static_cast<short>(takeFrames ? POLLIN : 0), 0},
                     {STDOUT_FILENO, static_cast<short>(stream.Pending() ? POLLOUT : 0), 0},
                     {signals, POLLIN, 0},
                     {watchInput ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 4, timeout) < 0 && errno != EINTR) break;
    if (fds[2].revents & POLLIN) break;
    if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    if (fds[3].revents != 0 && CallerHasGone()) break;
    if (takeFrames) {
      const int taken = pcap_dispatch(handle, -1, onFrame, reinterpret_cast<u_char*>(&dispatch));
      // A failed read (the interface went down, ...) is passed over like a
      // failed receive; the capture goes on.
      failing = taken < 0 && taken != PCAP_ERROR_BREAK;
    }
    if (const int code = stream.Write()) {
      status = OutputFailed(code);
      break;
    }
    if (Clock::now() >= nextCounts) {
      Counts(handle);
      nextCounts += std::chrono::seconds(1);
      if (nextCounts < Clock::now()) nextCounts = Clock::now() + std::chrono::seconds(1);
    }
  }
  Counts(handle);
  return status;
}

int Run(int argc, char** argv) {
  Arguments arguments;
  if (const auto refused = ParseArguments(argc, argv, arguments)) {
    // The reason for the front end, which tells it in the user's language,
    // then in words and the usage for a person; the caller's bytes escaped.
    Say(helper_protocol::RefusedLine(refused->reason, refused->argument));
    std::fprintf(stderr, "tarvelin-capture: %s\n%.*s", refused->words.c_str(),
                 static_cast<int>(kUsage.size()), kUsage.data());
    return 2;
  }

  // SIGTERM and SIGINT end the capture; a reader that has gone shows as a
  // failed write (EPIPE) rather than killing the program.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  // Closed on every way out, so that what runs at exit finds a descriptor
  // free even when they ran out.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } const signals{signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK)};

  if (signals.fd < 0) {
    const int code = errno;
    DropCapabilities();
    Fail(SourceError{code, ""});
    return 1;
  }
  std::string name = arguments.interfaceName;
  if (name.empty()) {
    errno = 0;
    const auto found = InterfaceForAddress(arguments.address);
    if (!found) {
      const int code = OutOfResources(errno) ? errno : EADDRNOTAVAIL;
      DropCapabilities();
      Fail(SourceError{code, ""});
      return 1;
    }
    name = *found;
  }
  // Only the system's network interfaces, and all of them at once ("any"):
  // none of libpcap's other devices (D-Bus, USB, netfilter queues). A failed
  // look-up that is not the kernel's "no such device" (no descriptor left,
  // ...) is told as it is.
  pcap_t* handle = nullptr;
  std::optional<SourceError> error;
  if (const int code = name == kAllInterfaces ? 0 : LookUpInterface(name)) {
    error = SourceError{code, ""};
  } else {
    error = OpenLiveCapture(name, arguments.settings, handle);
  }
  const bool dropped = DropCapabilities();
  const int dropError = errno;
  if (error) {
    Fail(*error);
    return 1;
  }
  if (!dropped) {
    pcap_close(handle);
    Fail(SourceError{dropError, "cannot give up the capabilities"});
    return 1;
  }
  if (arguments.filter || arguments.exclusion) {
    if (const int status = SetCaptureFilter(handle, arguments.filter, arguments.exclusion,
                                            arguments.settings.families, name);
        status != 0) {
      pcap_close(handle);
      return status;
    }
  }
  const int status = Capture(handle, name, signals.fd);
  pcap_close(handle);
  return status;
}

}  // namespace
}  // namespace tarvelin

int main(int argc, char** argv) { return tarvelin::Run(argc, argv); }
