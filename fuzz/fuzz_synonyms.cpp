/*
 * Runs the game results report with the input as its synonyms file, then checks that synonym count
 * and word lengths stay in bounds.
 */
#include "fuzz_common.h"
#include "reports/reports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnterScratchDirectory();
  PutFile("SYNONYMS.DAT", Data, Size);
  FuzzPool F;
  F.Keys.Push(std::string("NUL\r"));
  Survive([&] { ReportGameResults(F.P); });
  if (F.P.SynonymCount < 0 || F.P.SynonymCount > 256) std::abort();
  for (const auto& Word : F.P.Synonyms)
    if (Word.size() > SynonymMax) std::abort();
  return 0;
}
