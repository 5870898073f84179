#include "cli/options.h"

#include <charconv>
#include <set>
#include <string>

#include "platform/live_capture.h"

namespace tarvelin::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: tarvelin-cli -r FILE [-w FILE] [-c N] [--ip-header] [--tcp-header] [FILTER]\n"
    "       tarvelin-cli -i [ADDRESS|INTERFACE] [-B KiB] [-w FILE] [-c N] [--ip-header]\n"
    "                    [--tcp-header] [FILTER]\n"
    "       tarvelin-cli --connections\n"
    "\n"
    "Prints a report of every IPv4 datagram longer than 20 bytes.\n"
    "\n"
    "  -r FILE             read the datagrams of a pcap or pcapng capture file\n"
    "                      (- for standard input)\n"
    "  -i [ADDRESS|INTERFACE]\n"
    "                      capture live on the interface that carries ADDRESS, or on\n"
    "                      INTERFACE (default: the computer's own address)\n"
    "  -B KiB              with -i: the kernel's capture buffer in KiB (default 65536;\n"
    "                      taken from memory for as long as the capture runs)\n"
    "  -w FILE             also save frames to FILE (pcap): with -i every captured\n"
    "                      frame, with -r the frames of the datagrams reported\n"
    "  -c N                stop after N reports\n"
    "  --ip-header         print the IP header text before each report\n"
    "  --tcp-header        print the TCP header text before each report\n"
    "  --connections       list the computer's TCP connections and exit\n"
    "  -h, --help          print this help and exit\n"
    "\n"
    "FILTER (addresses are compared as written, e.g. 10.0.0.1; hidden datagrams\n"
    "still use their packet numbers):\n"
    "  --outgoing A        only datagrams from A\n"
    "  --from A --to B     only datagrams from A to B\n"
    "  --between A B       only datagrams between A and B, either direction\n";

class Reader {
 public:
  Reader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}
  bool Done() const { return next_ >= argc_; }
  std::string_view Take() { return argv_[next_++]; }
  bool HasValue() const { return next_ < argc_; }
  // The next argument when it is not an option.
  bool HasPlainValue() const {
    return next_ < argc_ && !(argv_[next_][0] == '-' && argv_[next_][1] != '\0');
  }

 private:
  int argc_;
  const char* const* argv_;
  int next_ = 0;
};

bool ParseCount(std::string_view text, std::int64_t& count) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count > 0;
}

}  // namespace

std::string_view Usage() { return kUsage; }

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  Options& o = line.options;
  Reader reader(argc, argv);
  std::set<std::string_view> seen;
  bool fromGiven = false;
  bool toGiven = false;
  std::string_view filterOption;  // the first filter option given

  auto fail = [&line](std::string message) {
    if (line.error.empty()) line.error = std::move(message);
    return line;
  };
  auto chooseFilter = [&](std::string_view option, FilterMode mode) {
    if (!filterOption.empty() && !(mode == FilterMode::kFromTo && o.filter.mode == mode)) {
      return false;
    }
    if (filterOption.empty()) filterOption = option;
    o.filter.mode = mode;
    return true;
  };

  while (!reader.Done()) {
    const std::string_view arg = reader.Take();
    if (arg == "-h" || arg == "--help") {
      line.help = true;
      continue;
    }
    if (!seen.insert(arg).second && arg.size() > 1 && arg[0] == '-') {
      return fail("option " + std::string(arg) + " is given twice");
    }
    auto value = [&](std::string& into, std::string_view what) {
      if (!reader.HasValue()) {
        fail("option " + std::string(arg) + " needs " + std::string(what));
        return false;
      }
      into = std::string(reader.Take());
      return true;
    };
    if (arg == "-r") {
      if (!value(o.readFile, "a capture file name")) return line;
      if (o.readFile.empty()) return fail("option -r needs a capture file name");
    } else if (arg == "-i") {
      o.live = true;
      if (reader.HasPlainValue()) o.liveTarget = std::string(reader.Take());
    } else if (arg == "-w") {
      if (!value(o.writeFile, "a file name")) return line;
      if (o.writeFile.empty()) return fail("option -w needs a file name");
    } else if (arg == "-B") {
      std::string text;
      if (!value(text, "a size in KiB")) return line;
      std::int64_t kib = 0;
      if (!ParseCount(text, kib) || kib < kMinCaptureBufferKiB || kib > kMaxCaptureBufferKiB) {
        return fail("option -B needs a size in KiB from " + std::to_string(kMinCaptureBufferKiB) +
                    " to " + std::to_string(kMaxCaptureBufferKiB) + ", not '" + text + "'");
      }
      o.bufferKiB = static_cast<int>(kib);
    } else if (arg == "-c") {
      std::string text;
      if (!value(text, "a number")) return line;
      if (!ParseCount(text, o.count)) {
        return fail("option -c needs a whole number greater than 0, not '" + text + "'");
      }
    } else if (arg == "--ip-header") {
      o.ipHeader = true;
    } else if (arg == "--tcp-header") {
      o.tcpHeader = true;
    } else if (arg == "--connections") {
      o.connections = true;
    } else if (arg == "--outgoing") {
      if (!chooseFilter(arg, FilterMode::kOutgoing)) {
        return fail("--outgoing cannot be combined with " + std::string(filterOption));
      }
      if (!value(o.filter.localIP, "an address")) return line;
    } else if (arg == "--from" || arg == "--to") {
      if (!chooseFilter(arg, FilterMode::kFromTo)) {
        return fail(std::string(arg) + " cannot be combined with " + std::string(filterOption));
      }
      const bool from = arg == "--from";
      (from ? fromGiven : toGiven) = true;
      if (!value(from ? o.filter.from : o.filter.to, "an address")) return line;
    } else if (arg == "--between") {
      if (!chooseFilter(arg, FilterMode::kBetween)) {
        return fail("--between cannot be combined with " + std::string(filterOption));
      }
      if (!value(o.filter.first, "two addresses")) return line;
      if (!value(o.filter.second, "two addresses")) return line;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option " + std::string(arg));
    } else {
      return fail("unexpected argument '" + std::string(arg) + "'");
    }
  }

  if (line.help) return line;
  if (fromGiven != toGiven) return fail(fromGiven ? "--from needs --to" : "--to needs --from");
  const int sources = !o.readFile.empty() + o.live + o.connections;
  if (sources == 0) return fail("say what to read: -r FILE, -i or --connections");
  if (sources > 1) return fail("-r, -i and --connections cannot be combined");
  if (!o.writeFile.empty() && o.connections) return fail("-w is used with -i or -r only");
  if (o.bufferKiB != 0 && !o.live) return fail("-B is used with -i only");
  return line;
}

}  // namespace tarvelin::cli
