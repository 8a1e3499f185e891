#include "fuzz_common.h"
#include "reports/reports.h"

// Writes the all-picks report of a picks file to a file and checks it, byte for byte,
// against the layout built here from the same file read one line at a time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnterScratchDirectory();
  PutFile("TAMBRIX.DAT", Data, Size);
  ::unlink("OUT.TXT");
  FuzzPool F;
  F.Keys.Push(std::string("OUT.TXT\r"));
  bool Done = false;
  Survive([&] {
    ReportAllPicks(F.P);
    Done = true;
  });
  if (!Done) return 0;

  std::string Expected;
  TextReader R;
  if (R.Open("TAMBRIX.DAT") != 0) std::abort();
  const std::string Stars(25, '*');
  while (!R.AtEnd()) {
    std::string Lines[64];
    for (int I = 0; I < 64; ++I)
      if (!R.AtEnd()) Lines[I] = std::string(R.ReadLine(I == 0 ? LineMax : TeamNameMax));
    auto Row = [&](int From, int Count) {
      for (int K = From; K < From + Count; ++K) Expected += Lines[K] + std::string(TeamNameMax - Lines[K].size(), ' ');
      Expected += "\r\n";
    };
    Expected += Stars + "  " + Lines[0] + " " + Stars + "\r\n\r\n";
    int Pick = 1;
    for (int Rows : {8, 4, 2}) {
      for (int K = 0; K < Rows; ++K, Pick += 4) Row(Pick, 4);
      Expected += "\r\n";
    }
    Row(57, 4);
    Row(61, 2);
    Row(63, 1);
    Expected += "\r\n\r\n\r\n";
  }
  std::string Written;
  FILE* File = std::fopen("OUT.TXT", "rb");
  if (!File) std::abort();
  for (int Ch; (Ch = std::fgetc(File)) != EOF;) Written.push_back(static_cast<char>(Ch));
  std::fclose(File);
  if (Written != Expected) std::abort();
  return 0;
}
