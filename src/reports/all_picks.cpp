#include "console/console.h"
#include "console/prompts.h"
#include "entries/entries.h"
#include "reports/reports.h"

std::string PadTo19(std::string Text) {
  if (Text.size() < TeamNameMax) Text.resize(TeamNameMax, ' ');
  return Text;
}

namespace {

struct Entry {
  std::string EntryName;
  Bracket EntryBracket;
};

void ReadEntry(TextReader& Picks, Entry& E) {
  E.EntryName = std::string(Picks.ReadLine(LineMax));
  for (int R = 1; R <= 6; ++R)
    for (int I = 1; I <= GamesInRound(R); ++I) E.EntryBracket[R][I] = std::string(Picks.ReadLine(TeamNameMax));
}

void WriteEntryPicks(PoolState& P, const Entry& E, int EntryNumber) {
  if (P.Debug) P.Con->WriteLine("  Writing picks for player #" + Num(EntryNumber) + " " + E.EntryName);
  auto Cells = [&](int R, int FirstGame, int Count) {
    std::string Line;
    for (int G = FirstGame; G < FirstGame + Count; ++G) Line += PadTo19(E.EntryBracket[R][G]);
    ReportLine(P, Line);
  };
  const std::string Stars(25, '*');
  ReportLine(P, Stars + "  " + E.EntryName + " " + Stars);
  ReportLine(P, "");
  for (int K = 0; K < 8; ++K) Cells(1, 4 * K + 1, 4);
  ReportLine(P, "");
  for (int K = 0; K < 4; ++K) Cells(2, 4 * K + 1, 4);
  ReportLine(P, "");
  Cells(3, 1, 4);
  Cells(3, 5, 4);
  ReportLine(P, "");
  Cells(4, 1, 4);
  Cells(5, 1, 2);
  Cells(6, 1, 1);
  for (int K = 0; K < 3; ++K) ReportLine(P, "");
}

}  // namespace

void ReportAllPicks(PoolState& P) {
  Console& C = *P.Con;
  C.ClearScreen();
  OpenReport(P);
  int EntryNumber = 0;
  TextReader Picks;
  int Code = Picks.Open(PicksFileName);
  if (Code != 0) {
    WriteOpenFailure(C, PicksFileName, Code);
  } else {
    Entry E;
    while (!Picks.AtEnd()) {
      ReadEntry(Picks, E);
      WriteEntryPicks(P, E, EntryNumber);
      ++EntryNumber;
    }
  }
  CloseReport(P);
}
