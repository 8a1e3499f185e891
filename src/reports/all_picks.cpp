#include "console/console.h"
#include "console/prompts.h"
#include "entries/entries.h"
#include "reports/reports.h"

void PadTo19(std::string& Line, std::string_view Pick) {
  Line.append(Pick.data(), Pick.size());
  if (Pick.size() < TeamNameMax) Line.append(TeamNameMax - Pick.size(), ' ');
}

namespace {

// One entry as read: the name line and its 63 picks, views into the reader's buffer.
struct Entry {
  std::string_view Lines[64];
  std::string_view EntryName() const { return Lines[0]; }
  // Pick G (from 1) of round R: line 65 - 2 * GamesInRound(R) + G of the block.
  std::string_view Pick(int R, int G) const { return Lines[64 - 2 * (64 >> R) + G]; }
};

// Reads the next block; lines missing at the end of a damaged file read as empty.
void ReadEntry(TextReader& Picks, Entry& E) {
  std::size_t Got = Picks.ReadLines(E.Lines, 64, LineMax);
  for (std::size_t I = 0; I < 64; ++I) {
    if (I >= Got) E.Lines[I] = std::string_view();
    else if (I > 0) E.Lines[I] = E.Lines[I].substr(0, TeamNameMax);
  }
}

// The 25 lines of one entry, each ended by CR LF, built in Block.
void FormatEntryPicks(const Entry& E, std::string& Block) {
  Block.clear();
  auto End = [&] { Block.append("\r\n", 2); };
  auto Cells = [&](int R, int FirstGame, int Count) {
    for (int G = FirstGame; G < FirstGame + Count; ++G) PadTo19(Block, E.Pick(R, G));
    End();
  };
  static const std::string_view Stars = "*************************";
  Block.append(Stars).append("  ").append(E.EntryName()).append(" ").append(Stars);
  End();
  End();
  for (int K = 0; K < 8; ++K) Cells(1, 4 * K + 1, 4);
  End();
  for (int K = 0; K < 4; ++K) Cells(2, 4 * K + 1, 4);
  End();
  Cells(3, 1, 4);
  Cells(3, 5, 4);
  End();
  Cells(4, 1, 4);
  Cells(5, 1, 2);
  Cells(6, 1, 1);
  for (int K = 0; K < 3; ++K) End();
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
    std::string Block;
    Block.reserve(4096);
    while (!Picks.AtEnd()) {
      ReadEntry(Picks, E);
      if (P.Debug)
        C.WriteLine("  Writing picks for player #" + Num(EntryNumber) + " " + std::string(E.EntryName()));
      FormatEntryPicks(E, Block);
      P.ReportFile->WriteLines(Block);
      ++EntryNumber;
    }
  }
  CloseReport(P);
}
