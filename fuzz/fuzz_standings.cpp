/*
 * Feeds the input to LoadStandings as a picks file, then builds the ranking again on its own and
 * aborts when count, points, name or order differ. A load ended by an exception that Survive
 * swallows is not compared. A file that stops inside a bracket is checked only for the player
 * count and the Running flag.
 */
#include <algorithm>
#include <vector>

#include "fuzz_common.h"
#include "reports/reports.h"

// Scores a picks file and checks every score and the order against the same file read
// again one line at a time through the plain line reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnterScratchDirectory();
  PutText("WEIGHTS.DAT", "1\r\n2\r\n-3\r\n32767\r\n5\r\n6\r\n");
  PutFile("TAMBRIX.DAT", Data, Size);
  FuzzPool F;
  bool Loaded = false;
  Survive([&] {
    LoadStandings(F.P);
    Loaded = true;
  });
  if (!Loaded) return 0;

  std::vector<std::pair<std::int32_t, std::string>> Expected;
  bool Short = false;
  TextReader R;
  if (R.Open("TAMBRIX.DAT") != 0) std::abort();
  while (!R.AtEnd() && !Short) {
    std::string Name(Unquoted(R.ReadLine(StandingNameMax)));
    std::int32_t Points = 0;
    for (int Round = 1; Round <= 6 && !Short; ++Round)
      for (int Game = 1; Game <= GamesInRound(Round); ++Game) {
        if (R.AtEnd()) {
          Short = true;
          break;
        }
        // FuzzPool fills results for rounds 1 to 3 only, so the round test keeps a pick in rounds
        // 4 to 6 from scoring, even a blank line.
        if (Unquoted(R.ReadLine(TeamNameMax)) == F.P.Results[Round][Game] && Round <= F.P.ResultsThrough)
          Points += F.P.Weights[Round];
      }
    Expected.emplace_back(Points, Name);
  }
  if (F.P.PlayerCount != Expected.size() || F.P.Running == Short) std::abort();
  if (Short) return 0;
  // A stable sort leaves equal scores in file order, so the loader's ranking must break ties the
  // same way.
  std::stable_sort(Expected.begin(), Expected.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
  if (F.P.Standings.Size() != Expected.size()) std::abort();
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    const StandingRecord& Record = F.P.Standings.Ranked(I);
    if (Record.Points != Expected[I].first || Record.NameText() != Expected[I].second) std::abort();
  }
  return 0;
}
