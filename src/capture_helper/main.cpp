// tarvelin-capture: the only Tarvelin program that needs the right to capture.
//
// It opens the live capture on one interface, gives up every capability it
// holds for good, and writes the captured frames to standard output as a pcap
// stream. Standard error carries one line for each event (see
// core/capture_helper_protocol.h). It reads no file named by its caller and
// writes none; it ends when its reader goes away or on SIGTERM/SIGINT.

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <linux/capability.h>
#include <linux/securebits.h>
#include <net/if.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include "core/capture_helper_protocol.h"
#include "core/datagram_source.h"
#include "platform/interfaces.h"
#include "platform/live_capture.h"
#include "platform/pcap_error.h"
#include "platform/system_error.h"

namespace tarvelin {
namespace {

constexpr std::string_view kUsage =
    "Usage: tarvelin-capture --interface NAME [--buffer KIB]\n"
    "       tarvelin-capture --address A.B.C.D [--buffer KIB]\n";

struct Arguments {
  std::string interfaceName;
  std::string address;
  LiveCaptureSettings settings;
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

// A name as the kernel allows it for an interface.
bool IsInterfaceName(std::string_view name) {
  if (name.empty() || name.size() >= 16 || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || c == '/' || c == ':') return false;
  }
  return true;
}

// Returns the message for a refused command line, or nothing.
std::optional<std::string> ParseArguments(int argc, char** argv, Arguments& out) {
  bool bufferGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option != "--interface" && option != "--address" && option != "--buffer") {
      return "unknown argument '" + std::string(option) + "'";
    }
    if (i + 1 >= argc) return "option " + std::string(option) + " needs a value";
    const std::string_view value = argv[++i];
    if (option == "--interface" || option == "--address") {
      if (!out.interfaceName.empty() || !out.address.empty()) {
        return "give one of --interface and --address, once";
      }
      if (option == "--interface") {
        if (!IsInterfaceName(value)) return "'" + std::string(value) + "' is no interface name";
        out.interfaceName = value;
      } else {
        if (!IsDottedAddress(value)) return "'" + std::string(value) + "' is no IPv4 address";
        out.address = value;
      }
    } else if (option == "--buffer") {
      long long kib = 0;
      if (bufferGiven) return "option --buffer is given twice";
      if (!ParseNumber(value, kMinCaptureBufferKiB, kMaxCaptureBufferKiB, kib)) {
        return "option --buffer needs a whole number of KiB from " +
               std::to_string(kMinCaptureBufferKiB) + " to " +
               std::to_string(kMaxCaptureBufferKiB) + ", not '" + std::string(value) + "'";
      }
      bufferGiven = true;
      out.settings.bufferKiB = static_cast<int>(kib);
    }
  }
  if (out.interfaceName.empty() && out.address.empty()) {
    return "say where to capture: --interface NAME or --address A.B.C.D";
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

// The pcap stream on standard output: records gathered in a buffer and
// written out whenever a batch of frames has been taken from the kernel.
class Stream {
 public:
  explicit Stream(int fd) : fd_(fd) { buffer_.reserve(kFlushAt + 65536 + 16); }

  void Header(int snapLength, int linkType) {
    Put32(0xa1b2c3d4);
    Put16(2);
    Put16(4);
    Put32(0);  // time zone offset
    Put32(0);  // time stamp accuracy
    Put32(static_cast<std::uint32_t>(snapLength));
    Put32(static_cast<std::uint32_t>(linkType));
  }

  void Frame(const pcap_pkthdr& header, const u_char* bytes) {
    Put32(static_cast<std::uint32_t>(header.ts.tv_sec));
    Put32(static_cast<std::uint32_t>(header.ts.tv_usec));
    Put32(header.caplen);
    Put32(header.len);
    buffer_.insert(buffer_.end(), bytes, bytes + header.caplen);
    if (buffer_.size() >= kFlushAt) Flush();
  }

  // False once the reader has gone (or the write failed otherwise).
  bool Flush() {
    std::size_t done = 0;
    while (ok_ && done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok_ = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return ok_;
  }

  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t kFlushAt = 256 * 1024;
  void Put16(std::uint16_t v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    buffer_.insert(buffer_.end(), p, p + 2);
  }
  void Put32(std::uint32_t v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    buffer_.insert(buffer_.end(), p, p + 4);
  }

  int fd_;
  std::vector<std::uint8_t> buffer_;
  bool ok_ = true;
};

void Counts(pcap_t* handle) {
  pcap_stat stats{};
  if (pcap_stats(handle, &stats) != 0) return;
  Say(helper_protocol::CountsLine(stats.ps_recv, stats.ps_drop));
}

// A failure, with its error number where one is known: then the reader shows
// the system's description of it in the user's language.
void Fail(SourceError error) {
  if (error.code == 0) error.code = PcapErrorNumber(error.description);
  if (error.description.empty()) error.description = std::strerror(error.code);
  Say(helper_protocol::ErrorLine(error.code, error.description));
}

int Capture(pcap_t* handle, const std::string& name, int signals) {
  char errorText[PCAP_ERRBUF_SIZE] = {};
  const int frames = pcap_get_selectable_fd(handle);
  if (frames < 0 || pcap_setnonblock(handle, 1, errorText) != 0) {
    Fail(SourceError{0, "cannot wait for frames"});
    return 1;
  }
  Stream stream(STDOUT_FILENO);
  stream.Header(pcap_snapshot(handle), pcap_datalink(handle));
  if (!stream.Flush()) return 0;  // nobody reads
  Say(helper_protocol::ReadyLine(name));

  using Clock = std::chrono::steady_clock;
  auto nextCounts = Clock::now() + std::chrono::seconds(1);
  auto onFrame = [](u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    reinterpret_cast<Stream*>(user)->Frame(*header, bytes);
  };
  bool failing = false;  // the last read failed: wait a little before the next
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextCounts - Clock::now());
    int timeout = static_cast<int>(std::max<long long>(0, left.count()));
    if (failing) timeout = std::min(timeout, 100);
    // Standard output is watched for its reader going away (POLLERR).
    pollfd fds[3] = {{frames, static_cast<short>(failing ? 0 : POLLIN), 0},
                     {STDOUT_FILENO, 0, 0},
                     {signals, POLLIN, 0}};
    if (poll(fds, 3, timeout) < 0 && errno != EINTR) break;
    if (fds[2].revents & POLLIN) break;
    if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    const int taken = pcap_dispatch(handle, -1, onFrame, reinterpret_cast<u_char*>(&stream));
    // A failed read (the interface went down, ...) is passed over like a
    // failed receive; the capture goes on.
    failing = taken < 0;
    if (!stream.Flush()) break;
    if (Clock::now() >= nextCounts) {
      Counts(handle);
      nextCounts += std::chrono::seconds(1);
      if (nextCounts < Clock::now()) nextCounts = Clock::now() + std::chrono::seconds(1);
    }
  }
  Counts(handle);
  return 0;
}

int Run(int argc, char** argv) {
  Arguments arguments;
  if (const auto refused = ParseArguments(argc, argv, arguments)) {
    std::fprintf(stderr, "tarvelin-capture: %s\n%.*s", refused->c_str(),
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
  const int signals = signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);

  if (signals < 0) {
    const int code = errno;
    DropCapabilities();
    Fail(SourceError{code, ""});
    return 1;
  }
  std::string name = arguments.interfaceName;
  if (name.empty()) {
    const auto found = InterfaceForAddress(arguments.address);
    if (!found) {
      DropCapabilities();
      Fail(SourceError{EADDRNOTAVAIL, ""});
      return 1;
    }
    name = *found;
  }
  // Only the system's network interfaces: none of libpcap's other devices
  // (D-Bus, USB, netfilter queues, "any").
  pcap_t* handle = nullptr;
  const auto error = if_nametoindex(name.c_str()) != 0
                         ? OpenLiveCapture(name, arguments.settings, handle)
                         : SourceError{ENODEV, ""};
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
  const int status = Capture(handle, name, signals);
  pcap_close(handle);
  return status;
}

}  // namespace
}  // namespace tarvelin

int main(int argc, char** argv) { return tarvelin::Run(argc, argv); }
