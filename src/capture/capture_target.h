// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <vector>

#include "platform/interfaces.h"

namespace tarvelin {

// Where a live capture runs, as the user names it (-i ADDRESS|INTERFACE): on
// the interface that carries an IPv4 address, or on a named interface.
struct CaptureTarget {
  // The address captures bind to; for a named interface, its first IPv4
  // address once FindCaptureTarget() has found it (empty when it has none).
  std::string bindAddress;
  std::string interfaceName;  // set when an interface was named
};

// Reads the text the user gave: a dotted IPv4 address, else an interface
// name. Nothing is looked up.
CaptureTarget ParseCaptureTarget(const std::string& text);

// Why a capture on `target` (as the user wrote it) cannot run, for the system
// error `code` that its start failed with: no interface carries the address
// (EADDRNOTAVAIL), there is no interface of that name (ENODEV). Empty for any
// other code.
std::string CaptureTargetProblem(int code, const std::string& target);

// Looks `target` up among `interfaces`: an address must be carried by one of
// them, a name must be one's, whose first IPv4 address then becomes the bind
// address. Returns CaptureTargetProblem()'s text when it is not there, else
// the empty text.
std::string FindCaptureTarget(CaptureTarget& target,
                              const std::vector<NetworkInterface>& interfaces);

}  // namespace tarvelin
