// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/interrupt_signal.h"

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace tarvelin {
namespace {

volatile std::sig_atomic_t signalled = 0;

extern "C" void OnInterrupt(int) { signalled = 1; }

void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchInterruptSignals() {
  // No SA_RESTART: a read that waits (a capture file on a pipe) ends with EINTR.
  SetAction(SIGINT, OnInterrupt);
  SetAction(SIGTERM, OnInterrupt);
  IgnoreBrokenPipe();
}

bool InterruptSignalled() { return signalled != 0; }

void IgnoreBrokenPipe() { SetAction(SIGPIPE, SIG_IGN); }

void EndByBrokenPipe() {
  std::fflush(stderr);
  SetAction(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  std::raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // not reached: the signal's default action ends the process
}

}  // namespace tarvelin
