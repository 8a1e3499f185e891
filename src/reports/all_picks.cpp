#include <cstring>
#include <memory>
#include <vector>

#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "reports/reports.h"
#include "vector/vector_kernels.h"

namespace {

// What stands in for a line missing at the end of a damaged file: empty, with the bytes
// after it readable like those of a line read from the file.
alignas(16) const char NoLine[TextReader::ReadAhead] = {};

// The 25 lines of an entry after its name line are the same for every entry but for the
// picks, each in a cell of TeamNameMax columns: the picks in file order, four cells to a
// row, a blank line after each of the first three rounds and three at the end: Size bytes,
// with a CR LF at each of LineEnds and pick K in the cell at Cell[K].
static_assert(PickWidth == TeamNameMax, "a cell holds a team name");
struct PicksLayout {
  std::size_t Size = 0;
  std::size_t Cell[63];
  std::vector<std::size_t> LineEnds;
  PicksLayout() {
    int Pick = 0;
    auto End = [&] {
      LineEnds.push_back(Size);
      Size += 2;
    };
    auto Row = [&](int Cells) {
      for (int K = 0; K < Cells; ++K, ++Pick, Size += TeamNameMax) Cell[Pick] = Size;
      End();
    };
    End();  // the blank line under the name
    for (int K = 0; K < 8; ++K) Row(4);
    End();
    for (int K = 0; K < 4; ++K) Row(4);
    End();
    Row(4);
    Row(4);
    End();
    Row(4);
    Row(2);
    Row(1);
    for (int K = 0; K < 3; ++K) End();
  }
};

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
    static const PicksLayout Layout;
    static const std::string_view Stars = "*************************";
    constexpr std::size_t BlockSize = 1 << 20;  // the writer sends a block this large on at once
    // The text of many entries, handed on a block at a time. Written in place, never
    // cleared first: every byte of an entry's text is written. A block below BlockSize
    // has room for one more entry with the longest name.
    const std::size_t Room = BlockSize + 2 * Stars.size() + LineMax + 8 + Layout.Size;
    std::unique_ptr<char[]> Block(new char[Room]);
    std::size_t Used = 0;
    auto Put = [&](std::string_view Text) {
      std::memcpy(Block.get() + Used, Text.data(), Text.size());
      Used += Text.size();
    };
    std::string_view Lines[64];
    while (!Picks.AtEnd()) {
      const std::size_t Got = Picks.ReadLines(Lines, 64, LineMax);
      // Lines missing at the end of a damaged file read as empty.
      for (std::size_t I = Got; I < 64; ++I) Lines[I] = std::string_view(NoLine, 0);
      const std::string_view Name = Lines[0];
      if (P.Debug) C.WriteLine("  Writing picks for player #" + Num(EntryNumber) + " " + std::string(Name));
      Put(Stars), Put("  "), Put(Name), Put(" "), Put(Stars), Put("\r\n");
      char* const To = Block.get() + Used;
      Used += Layout.Size;
      // The cells fill every column they cover; only the line ends come from the layout.
      for (std::size_t At : Layout.LineEnds) std::memcpy(To + At, "\r\n", 2);
      Kernels().FillCells(To, Layout.Cell, Lines + 1, 63);
      // With the Debug lines on, each entry follows its own line at once.
      if (Used >= BlockSize || P.Debug) {
        ReportLines(P, std::string_view(Block.get(), Used));
        Used = 0;
      }
      ++EntryNumber;
    }
    ReportLines(P, std::string_view(Block.get(), Used));
  }
  CloseReport(P);
}
