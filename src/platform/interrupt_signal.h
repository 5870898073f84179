// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <signal.h>

namespace tarvelin {

// From now on SIGINT and SIGTERM only set a flag (read with
// InterruptSignalled()) and break off a read or write that waits (EINTR);
// SIGUSR1 sets another (taken with TakeCountsRequest()) and lets a waiting
// call go on; and a write to a reader that has gone away fails with EPIPE
// instead of ending the process (see IgnoreBrokenPipe()).
void CatchInterruptSignals();
bool InterruptSignalled();
// Whether SIGUSR1 came since the last call.
bool TakeCountsRequest();

// While it lives, SIGINT, SIGTERM and SIGUSR1 are held back in the calling
// thread, so that the threads it starts meanwhile, which keep that mask,
// never take them: they reach the thread that set it up, whose waiting read
// or write they break off.
class SignalsKeptFromNewThreads {
 public:
  SignalsKeptFromNewThreads();
  ~SignalsKeptFromNewThreads();
  SignalsKeptFromNewThreads(const SignalsKeptFromNewThreads&) = delete;
  SignalsKeptFromNewThreads& operator=(const SignalsKeptFromNewThreads&) = delete;

 private:
  sigset_t previous_;  // the thread's mask before
};

// From now on SIGPIPE is ignored: a write to a pipe whose reader has gone
// away fails with EPIPE, and the program ends in its own time.
void IgnoreBrokenPipe();

// Ends the process the way a program that writes to a pipe whose reader has
// gone away ends by default: killed by SIGPIPE. Standard error is flushed
// first; for after everything the program started has ended.
[[noreturn]] void EndByBrokenPipe();

}  // namespace tarvelin
