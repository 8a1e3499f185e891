#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "entries/entries.h"
#include "reports/reports.h"
#include "tournament/tournament.h"

namespace {

// Equal texts; the common short lengths compare as overlapping 8-byte words.
inline bool SameText(std::string_view A, const std::string& B) {
  const std::size_t N = A.size();
  if (N != B.size()) return false;
  const char* X = A.data();
  const char* Y = B.data();
  auto Word = [](const char* P) {
    std::uint64_t W;
    std::memcpy(&W, P, 8);
    return W;
  };
  if (N >= 8 && N <= 24) {
    return Word(X) == Word(Y) && Word(X + N / 2 - 4) == Word(Y + N / 2 - 4) && Word(X + N - 8) == Word(Y + N - 8);
  }
  return std::memcmp(X, Y, N) == 0;
}

// The winner and the weight of each of the 63 games, in picks-file order.
struct ScoringTable {
  const std::string* Winner[63];
  std::int32_t Weight[63];
  explicit ScoringTable(const PoolState& P) {
    int K = 0;
    for (int R = 1; R <= 6; ++R)
      for (int I = 1; I <= GamesInRound(R); ++I, ++K) {
        Winner[K] = &P.Results[R][I];
        Weight[K] = P.Weights[R];
      }
  }
};

// Scores the next entry of the open picks file; false when the file ended inside it.
bool ScoreEntry(PoolState& P, TextReader& Picks, const ScoringTable& Table) {
  Console& C = *P.Con;
  ++P.PlayerCount;
  std::string_view Lines[64];
  const std::size_t Got = Picks.ReadLines(Lines, 64, StandingNameMax);
  const std::string_view Name = Unquoted(Lines[0]);
  if (P.Debug) C.WriteLine("  Processing entries for " + std::string(Name));
  if (Got < 64) {
    C.WriteLine("  Did not find enough picks for player " + std::string(Name));
    C.WriteLine(std::string("  This indicates a fatal error in your ") + PicksFileName + " file");
    P.Running = false;
    return false;
  }
  std::int32_t Points = 0;
  for (int K = 0; K < 63; ++K)
    if (SameText(Unquoted(Lines[K + 1].substr(0, TeamNameMax)), *Table.Winner[K])) Points += Table.Weight[K];
  if (P.Debug) C.WriteLine("  Player number " + Num(P.PlayerCount) + ": " + std::string(Name));
  P.Standings.Add(Name, Points);
  return true;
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
    C.WriteLine("  Not able to open file containing picks.");
    C.WriteLine("  You must enter at least one entry before using this option.");
    P.Running = false;
    return;
  }
  P.PlayerCount = 0;
  P.Standings.Clear();
  const ScoringTable Table(P);
  while (!Picks.AtEnd())
    if (!ScoreEntry(P, Picks, Table)) break;
  P.Standings.Sort();
}

void ReportStandings(PoolState& P) {
  if (P.PlayerCount == 0) return;
  ReportLine(P, "  There are " + Num(P.PlayerCount) + " total players.");
  ReportLine(P, "");
  std::int32_t Previous = 0;
  const std::string Round = "After round " + Num(P.ResultsThrough) + " with ";
  std::string Line;
  for (std::size_t Rank = 0; Rank < P.Standings.Size(); ++Rank) {
    const StandingRecord& Record = P.Standings.Ranked(Rank);
    if (Record.Points != Previous) ReportLine(P, "");
    Line.assign(Round).append(Num(Record.Points)).append(" points:  ").append(Record.NameText());
    ReportLine(P, Line);
    Previous = Record.Points;
  }
  P.Standings.Clear();
}
