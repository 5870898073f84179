// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/interrupt_signal.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>

#include <unistd.h>

namespace tarvelin {
namespace {

volatile std::sig_atomic_t signalled = 0;
volatile std::sig_atomic_t countsAsked = 0;

extern "C" void OnInterrupt(int) { signalled = 1; }
extern "C" void OnCountsRequest(int) { countsAsked = 1; }

void SetAction(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

sigset_t KeptSignals() {
  sigset_t kept;
  sigemptyset(&kept);
  for (const int signal : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&kept, signal);
  return kept;
}

}  // namespace

void CatchInterruptSignals() {
  // No SA_RESTART: a read that waits (a capture file on a pipe) ends with EINTR.
  SetAction(SIGINT, OnInterrupt);
  SetAction(SIGTERM, OnInterrupt);
  // The counts are told where the program next looks; a wait goes on.
  SetAction(SIGUSR1, OnCountsRequest, SA_RESTART);
  IgnoreBrokenPipe();
}

bool InterruptSignalled() { return signalled != 0; }

bool TakeCountsRequest() {
  if (countsAsked == 0) return false;
  countsAsked = 0;
  return true;
}

SignalsKeptFromNewThreads::SignalsKeptFromNewThreads() {
  const sigset_t kept = KeptSignals();
  pthread_sigmask(SIG_BLOCK, &kept, &previous_);
}

SignalsKeptFromNewThreads::~SignalsKeptFromNewThreads() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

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
