/*
 * Loads the input as the weights file; only the exceptions Survive catches are accepted.
 */
#include "fuzz_common.h"
#include "tournament/tournament.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnterScratchDirectory();
  PutFile("WEIGHTS.DAT", Data, Size);
  FuzzPool F;
  Survive([&] { LoadWeights(F.P); });
  return 0;
}
