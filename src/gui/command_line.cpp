#include "gui/command_line.h"

#include <memory>

#include "platform/capture_target.h"

namespace tarvelin {

namespace {

constexpr std::string_view kUsage =
    "Usage: tarvelin [-i ADDRESS|INTERFACE] [FILE]\n"
    "\n"
    "Shows every IPv4 datagram as a report, captured live or read from a file.\n"
    "\n"
    "  -i ADDRESS|INTERFACE  capture on the interface that carries ADDRESS, or on\n"
    "                        INTERFACE (default: the computer's own address)\n"
    "  FILE                  open a pcap or pcapng capture file at start\n"
    "  -h, --help            print this help and exit\n";

}  // namespace

std::string_view WindowUsage() { return kUsage; }

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
  WindowCommandLine line;
  auto fail = [&line](std::string message) {
    if (line.error.empty()) line.error = std::move(message);
    return line;
  };
  bool targetGiven = false;
  bool optionsEnded = false;  // after "--" every argument is a file
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (option && arg == "--") {
      optionsEnded = true;
    } else if (option && (arg == "-h" || arg == "--help")) {
      line.help = true;
    } else if (option && arg == "-i") {
      if (targetGiven) return fail("option -i is given twice");
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        return fail("option -i needs an address or an interface");
      }
      targetGiven = true;
      line.captureTarget = arguments[++i];
    } else if (option) {
      return fail("unknown option " + arg);
    } else if (!line.file.empty()) {
      return fail("unexpected argument '" + arg + "': one capture file is opened at a time");
    } else if (arg.empty()) {
      return fail("the capture file's name is empty");
    } else {
      line.file = arg;
    }
  }
  return line;
}

std::string ApplyCaptureTarget(Form1Environment& env, const std::string& target,
                               const std::vector<NetworkInterface>& interfaces,
                               HelperSource::Options helper) {
  CaptureTarget found = ParseCaptureTarget(target);
  if (std::string problem = FindCaptureTarget(found, interfaces); !problem.empty()) return problem;
  env.getLocalIP = [address = found.bindAddress] { return address; };
  helper.interfaceName = found.interfaceName;
  env.sourceFactory = [helper]() -> std::unique_ptr<DatagramSource> {
    return std::make_unique<HelperSource>(helper);
  };
  return std::string();
}

}  // namespace tarvelin
