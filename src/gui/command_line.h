// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture/helper_source.h"
#include "gui/mainwindow/form1.h"
#include "platform/interfaces.h"

namespace tarvelin {

// What `tarvelin` is asked to do at start (the arguments after Qt has taken its own).
struct WindowCommandLine {
  std::string captureTarget;  // -i ADDRESS|INTERFACE; empty when not given
  std::string file;           // FILE: a capture file to open at start; empty when none
  bool help = false;          // -h, --help
  bool version = false;       // --version
  std::string error;          // why the arguments were refused; empty when they were taken
};

// Reads the arguments that follow the program name.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);

// The text that --help prints, in the program's language.
std::string WindowUsage();

// The text that --version prints: the program's version and libpcap's.
std::string WindowVersion();

// Makes the window capture on `target` for this run, as tarvelin-cli -i does:
// an address carried by one of `interfaces` becomes FLocalIP; an interface's
// name has captures run on it, its first IPv4 address becoming FLocalIP.
// A loopback interface asked for heads the interface list, which otherwise
// leaves it out. `helper` is what each capture starts tarvelin-capture with.
// An address ssh://[USER@]HOST[:PORT][/INTERFACE] has "Старт" capture on
// that computer (Form1Environment::remoteTarget).
// Returns why the target cannot be captured on (tarvelin-cli's words), or the
// empty text.
std::string ApplyCaptureTarget(Form1Environment& env, const std::string& target,
                               const std::vector<NetworkInterface>& interfaces,
                               HelperSource::Options helper = {});

}  // namespace tarvelin
