#include "interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t signalled = 0;

void on_interrupt(int) { signalled = 1; }

}  // namespace

void catch_interrupts() {
  signalled = 0;
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() { return signalled != 0; }
