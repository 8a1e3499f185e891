#include <malloc.h>

#include <csignal>

#include "outlook/outlook_cli.h"

int main(int Argc, char** Argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Large tables (lists of the status search, every thread's totals, the sums of every
  // entry) are made and let go as a run goes on. Left to itself, the allocator raises the
  // size it hands to the system after each large one comes back, and then keeps the room
  // of the largest long after it is gone, so that each phase's peak would add to the last.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  return RunOutlook(Argc, Argv);
}
