#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "entries/entries.h"
#include "reports/reports.h"
#include "tournament/tournament.h"

namespace {

// Scores the next entry of the open picks file; false when the file ended inside it.
bool ScoreEntry(PoolState& P, TextReader& Picks) {
  Console& C = *P.Con;
  ++P.PlayerCount;
  std::string Name = StripQuotes(Picks.ReadLine(StandingNameMax));
  std::int32_t Points = 0;
  if (P.Debug) C.WriteLine("  Processing entries for " + Name);
  for (int R = 1; R <= 6; ++R) {
    const std::int32_t Weight = P.Weights[R];
    for (int I = 1; I <= GamesInRound(R); ++I) {
      if (Picks.AtEnd()) {
        C.WriteLine("  Did not find enough picks for player " + Name);
        C.WriteLine(std::string("  This indicates a fatal error in your ") + PicksFileName + " file");
        P.Running = false;
        return false;
      }
      std::string_view Pick = Picks.ReadLine(TeamNameMax);
      if (!Pick.empty() && Pick.front() == '"') Pick.remove_prefix(1);
      if (!Pick.empty() && Pick.back() == '"') Pick.remove_suffix(1);
      if (Pick == P.Results[R][I]) Points += Weight;
    }
  }
  if (P.Debug) C.WriteLine("  Player number " + Num(P.PlayerCount) + ": " + Name);
  StandingRecord Record;
  Record.NameLength = static_cast<std::uint8_t>(Name.size());
  std::memcpy(Record.Name, Name.data(), Name.size());
  Record.Points = Points;
  P.Standings.push_back(Record);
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
  P.Standings.clear();
  while (!Picks.AtEnd())
    if (!ScoreEntry(P, Picks)) break;
  // Highest points first; equal points keep their picks-file order.
  std::stable_sort(P.Standings.begin(), P.Standings.end(),
                   [](const StandingRecord& A, const StandingRecord& B) { return A.Points > B.Points; });
}

void ReportStandings(PoolState& P) {
  if (P.PlayerCount == 0) return;
  ReportLine(P, "  There are " + Num(P.PlayerCount) + " total players.");
  ReportLine(P, "");
  std::int32_t Previous = 0;
  const std::string Round = "After round " + Num(P.ResultsThrough) + " with ";
  for (const StandingRecord& Record : P.Standings) {
    if (Record.Points != Previous) ReportLine(P, "");
    ReportLine(P, Round + Num(Record.Points) + " points:  " + std::string(Record.NameText()));
    Previous = Record.Points;
  }
  P.Standings.clear();
  P.Standings.shrink_to_fit();
}
