#include "fuzz_common.h"
#include "reports/reports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnterScratchDirectory();
  PutFile("TAMBRIX.DAT", Data, Size);
  FuzzPool F;
  F.Keys.Push(std::string("NUL\r"));
  Survive([&] { ReportAllPicks(F.P); });
  return 0;
}
