// One ".PIX" file checked against the field; whatever is accepted must be a whole,
// consistent block in the picks file.
#include "entries/entries.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnterScratchDirectory();
  PutFile("X.PIX", Data, Size);
  PutText("TAMBRIX.DAT", "");
  FuzzPool F;
  Survive([&] { ImportPixFile(F.P, "X.PIX"); });
  TextReader Picks;
  if (Picks.Open("TAMBRIX.DAT") != 0) std::abort();
  if (!Picks.AtEnd()) {
    Picks.ReadLine(LineMax);
    Round Previous = F.P.Results[0];
    for (int R = 1; R <= 6; ++R) {
      Round This;
      for (int G = 1; G <= GamesInRound(R); ++G) {
        if (Picks.AtEnd()) std::abort();
        This[G] = std::string(Picks.ReadLine(LineMax));
        if (This[G] != Previous[2 * G - 1] && This[G] != Previous[2 * G]) std::abort();
      }
      Previous = This;
    }
    if (!Picks.AtEnd()) std::abort();
  }
  ::unlink("X.PIX");
  return 0;
}
