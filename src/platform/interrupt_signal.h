// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

namespace tarvelin {

// From now on SIGINT and SIGTERM only set a flag (read with
// InterruptSignalled()), and a write to a reader that has gone away fails
// with EPIPE instead of ending the process (see IgnoreBrokenPipe()).
void CatchInterruptSignals();
bool InterruptSignalled();

// From now on SIGPIPE is ignored: a write to a pipe whose reader has gone
// away fails with EPIPE, and the program ends in its own time.
void IgnoreBrokenPipe();

// Ends the process the way a program that writes to a pipe whose reader has
// gone away ends by default: killed by SIGPIPE. Standard error is flushed
// first; for after everything the program started has ended.
[[noreturn]] void EndByBrokenPipe();

}  // namespace tarvelin
