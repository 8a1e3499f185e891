#include "base/stop.h"

#include <csignal>
#include <initializer_list>

namespace {
volatile std::sig_atomic_t StopFlag = 0;
extern "C" void OnStopSignal(int) { StopFlag = 1; }
}  // namespace

void InstallStopHandlers() {
  struct sigaction Action {};
  Action.sa_handler = OnStopSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = 0;  // no SA_RESTART: a blocked key read returns at once
  for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(Signal, &Action, nullptr);
}

void ThrowIfStopRequested() {
  if (StopFlag) throw BreakKey{};
}
