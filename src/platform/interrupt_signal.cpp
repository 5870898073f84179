#include "platform/interrupt_signal.h"

#include <csignal>

namespace tarvelin {
namespace {

volatile std::sig_atomic_t signalled = 0;

extern "C" void OnInterrupt(int) { signalled = 1; }

}  // namespace

void CatchInterruptSignals() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool InterruptSignalled() { return signalled != 0; }

}  // namespace tarvelin
