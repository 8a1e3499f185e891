// The results loader over a field and six round files cut from one input at 0xFF bytes.
#include "fuzz_common.h"
#include "tournament/tournament.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnterScratchDirectory();
  const char* Names[] = {"FIELD.DAT", "ROUND1.DAT", "ROUND2.DAT", "ROUND3.DAT", "ROUND4.DAT", "ROUND5.DAT", "ROUND6.DAT"};
  size_t Start = 0;
  for (int File = 0; File < 7; ++File) {
    size_t End = Start;
    while (End < Size && Data[End] != 0xFF) ++End;
    if (Start <= Size && (File == 0 || Start < Size)) PutFile(Names[File], Data + Start, End - Start);
    else ::unlink(Names[File]);
    Start = End + 1;
  }
  FuzzPool F;
  InitialisePoolState(F.P);
  Survive([&] { LoadAllResults(F.P); });
  if (F.P.ResultsThrough < -1 || F.P.ResultsThrough > 6) std::abort();
  return 0;
}
