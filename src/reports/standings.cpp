#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "reports/reports.h"
#include "tournament/tournament.h"
#include "vector/vector_kernels.h"

namespace {

// The winner and the weight of each of the 63 games, in picks-file order, as the pick
// compare wants them (vector/vector_kernels.h).
static_assert(PickWidth == TeamNameMax, "a pick counts as far as a team name goes");
struct ScoringTable {
  WinnerKey Games[63];
  explicit ScoringTable(const PoolState& P) {
    int K = 0;
    for (int R = 1; R <= 6; ++R)
      for (int I = 1; I <= GamesInRound(R); ++I, ++K) MakeWinnerKey(Games[K], P.Results[R][I], R <= P.ResultsThrough, P.Weights[R]);
  }
};

// Entries are read this many at a time.
constexpr std::size_t EntriesPerBatch = 16;

// Counts the entry whose name line is NameLine and gives its name.
std::string_view StartEntry(PoolState& P, std::string_view NameLine) {
  ++P.PlayerCount;
  const std::string_view Name = Unquoted(NameLine.substr(0, StandingNameMax));
  if (P.Debug) P.Con->WriteLine("  Processing entries for " + std::string(Name));
  return Name;
}

// Scores one entry of 64 lines and adds it to the standings.
void ScoreEntry(PoolState& P, const std::string_view* Lines, const ScoringTable& Table,
                decltype(VectorKernels::ScorePicks) Scorer) {
  const std::string_view Name = StartEntry(P, Lines[0]);
  const std::int32_t Points = Scorer(Lines + 1, Table.Games, 63);
  if (P.Debug) P.Con->WriteLine("  Player number " + Num(P.PlayerCount) + ": " + std::string(Name));
  P.Standings.Add(Name, Points);
}

}  // namespace

void ReportPoolResults(PoolState& P) {
  P.Con->ClearScreen();
  LoadStandings(P);
  if (P.Running) {
    OpenReport(P);
    ReportStandings(P);
  }
  CloseReport(P);
}

void LoadStandings(PoolState& P) {
  Console& C = *P.Con;
  LoadWeights(P);
  if (!P.Running) return;
  TextReader Picks;
  if (Picks.Open(PicksFileName) != 0) {
    WritePicksFileMissing(C);
    P.Running = false;
    return;
  }
  P.PlayerCount = 0;
  P.Standings.Clear();
  const ScoringTable Table(P);
  const auto Scorer = Kernels().ScorePicks;
  std::string_view Lines[64 * EntriesPerBatch];
  for (;;) {
    const std::size_t Got = Picks.ReadLines(Lines, 64 * EntriesPerBatch, LineMax);
    std::size_t First = 0;
    for (; First + 64 <= Got; First += 64) ScoreEntry(P, Lines + First, Table, Scorer);
    if (First < Got) {
      // The file ended inside this entry.
      StartEntry(P, Lines[First]);
      WriteEntryCutShort(C, Lines[First]);
      P.Running = false;
      break;
    }
    if (Got < 64 * EntriesPerBatch) break;
  }
  P.Standings.Sort();
}

void WritePicksFileMissing(Console& C) {
  C.WriteLine("  Not able to open file containing picks.");
  C.WriteLine("  You must enter at least one entry before using this option.");
}

void WriteEntryCutShort(Console& C, std::string_view NameLine) {
  C.WriteLine("  Did not find enough picks for player " + std::string(Unquoted(NameLine.substr(0, StandingNameMax))));
  C.WriteLine(FatalFileLine(PicksFileName));
}

void ReportStandings(PoolState& P) {
  if (P.PlayerCount == 0) return;
  ReportLine(P, "  There are " + Num(P.PlayerCount) + " total players.");
  ReportLine(P, "");
  const std::string Round = "After round " + Num(P.ResultsThrough) + " with ";
  const StandingsList& List = P.Standings;
  std::int32_t Previous = 0;
  std::string Line;
  std::size_t Lead = 0;  // the length of the line before the name, the same for equal points
  for (std::size_t Rank = 0; Rank < List.Size(); ++Rank) {
    // The records are visited out of file order; ask for one well ahead of its turn.
    List.Prefetch(Rank + 16);
    const StandingRecord& Record = List.Ranked(Rank);
    if (Record.Points != Previous) ReportLine(P, "");
    if (Rank == 0 || Record.Points != Previous) {
      Line.assign(Round).append(Num(Record.Points)).append(" points:  ");
      Lead = Line.size();
    }
    Line.resize(Lead);
    ReportLine(P, Line.append(Record.NameText()));
    Previous = Record.Points;
  }
  P.Standings.Clear();
}
