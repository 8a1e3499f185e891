#include "fuzz_common.h"
#include "reports/reports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnterScratchDirectory();
  PutText("WEIGHTS.DAT", "1\r\n2\r\n-3\r\n32767\r\n5\r\n6\r\n");
  PutFile("TAMBRIX.DAT", Data, Size);
  FuzzPool F;
  F.Keys.Push(std::string("NUL\r"));
  Survive([&] { ReportPoolResults(F.P); });
  if (F.P.ReportOpen) std::abort();
  return 0;
}
