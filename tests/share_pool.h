// The page's data from a real pool in the current directory: the field, the results and
// the weights read by the program's own loaders, every entry of the picks file scored as
// the standings score it, and the games left played out over every outcome for the max
// possible points, the status and the chances. Only for pools with few games left (the
// tests, the benchmark and the demo page); the outlook's engine does this for real pools.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/key_queue_backend.h"
#include "console/console.h"
#include "core/pool_state.h"
#include "core/text_file.h"
#include "outlook/share_page.h"
#include "tournament/tournament.h"

// The pool's results loaded by the program's own loader, on a console of queued keys.
struct LoadedPool {
  KeyQueueBackend Keys;
  Console C{Keys};
  PoolState P;
  LoadedPool() {
    P.Con = &C;
    InitialisePoolState(P);
    LoadAllResults(P);
  }
};

inline SharePage ReadSharePool(const std::string& Title, std::time_t MadeAt, bool LeaveOutBrackets = false) {
  LoadedPool Pool;
  PoolState& P = Pool.P;
  LoadWeights(P);
  if (!P.Running || P.ResultsThrough < 0) throw std::runtime_error("the pool does not load");

  SharePage Page;
  Page.Title = Title;
  Page.Round = P.ResultsThrough;
  Page.MadeAt = MadeAt;
  Page.Official = P.Results;
  for (int R = 1; R <= 6; ++R) Page.Weights[static_cast<std::size_t>(R - 1)] = P.Weights[static_cast<std::size_t>(R)];
  Page.BracketsLeftOut = LeaveOutBrackets;

  TextReader In;
  if (In.Open("TAMBRIX.DAT") != 0) throw std::runtime_error("no picks file");
  std::vector<ShareEntry> Entries;
  while (!In.AtEnd()) {
    ShareEntry E;
    E.Index = Entries.size() + 1;
    E.Name = std::string(In.ReadLine(LineMax));
    for (int K = 0; K < 63; ++K) {
      if (In.AtEnd()) throw std::runtime_error("an entry cut short");
      E.Picks.emplace_back(In.ReadLine(LineMax));
    }
    Entries.push_back(std::move(E));
  }

  // The games not played yet, in round order, each a choice between its two feeders.
  std::vector<std::pair<int, int>> Open;
  for (int R = P.ResultsThrough + 1; R <= 6; ++R)
    for (int G = 1; G <= GamesInRound(R); ++G) Open.emplace_back(R, G);
  if (Open.size() > 20) throw std::runtime_error("too many games left to play out");
  Page.GamesLeft = static_cast<int>(Open.size());

  auto PickAt = [](const ShareEntry& E, int R, int G) {
    const std::size_t Line = static_cast<std::size_t>(64 - 2 * GamesInRound(R) + G - 1);
    return Unquoted(std::string_view(E.Picks[Line]).substr(0, TeamNameMax));
  };
  auto Score = [&](const ShareEntry& E, const Bracket& Winners, int FromRound) {
    std::int64_t Points = 0;
    for (int R = FromRound; R <= 6; ++R)
      for (int G = 1; G <= GamesInRound(R); ++G)
        if (PickAt(E, R, G) == Winners[static_cast<std::size_t>(R)][static_cast<std::size_t>(G)])
          Points += P.Weights[static_cast<std::size_t>(R)];
    return Points;
  };
  for (ShareEntry& E : Entries) E.Points = Score(E, P.Results, 1);

  const std::uint64_t Outcomes = std::uint64_t{1} << Open.size();
  const std::size_t N = Entries.size();
  std::vector<double> Wins(N), Ties(N), Share(N);
  std::vector<std::int64_t> Max(N, INT64_MIN), Total(N), Sorted(N);
  std::vector<std::uint64_t> Best(N, UINT64_MAX), Worst(N, 0);
  Bracket Winners = P.Results;
  for (std::uint64_t Outcome = 0; Outcome < Outcomes; ++Outcome) {
    for (std::size_t K = 0; K < Open.size(); ++K) {
      const auto [R, G] = Open[K];
      Winners[static_cast<std::size_t>(R)][static_cast<std::size_t>(G)] =
          Winners[static_cast<std::size_t>(R - 1)][static_cast<std::size_t>(2 * G - 1 + ((Outcome >> K) & 1))];
    }
    for (std::size_t I = 0; I < N; ++I) {
      Total[I] = Entries[I].Points + Score(Entries[I], Winners, P.ResultsThrough + 1);
      Max[I] = std::max(Max[I], Total[I]);
    }
    Sorted = Total;
    std::sort(Sorted.begin(), Sorted.end(), std::greater<>());
    const std::int64_t Top = Sorted.empty() ? 0 : Sorted.front();
    const std::size_t AtTop = static_cast<std::size_t>(std::upper_bound(Sorted.begin(), Sorted.end(), Top, std::greater<>()) - Sorted.begin());
    for (std::size_t I = 0; I < N; ++I) {
      // 1 + the number of entries with more points.
      const std::uint64_t Rank = 1 + static_cast<std::uint64_t>(std::lower_bound(Sorted.begin(), Sorted.end(), Total[I], std::greater<>()) - Sorted.begin());
      Best[I] = std::min(Best[I], Rank);
      Worst[I] = std::max(Worst[I], Rank);
      if (Total[I] != Top) continue;
      (AtTop == 1 ? Wins : Ties)[I] += 1;
      Share[I] += 1.0 / static_cast<double>(AtTop);
    }
  }
  for (std::size_t I = 0; I < N; ++I) {
    ShareEntry& E = Entries[I];
    E.MaxPossible = Max[I];
    E.Status = Wins[I] > 0 ? ShareStatus::Alive : Ties[I] > 0 ? ShareStatus::TieOnly : ShareStatus::Out;
    ShareChances Ch;
    Ch.Wins = Wins[I] / static_cast<double>(Outcomes);
    Ch.Ties = Ties[I] / static_cast<double>(Outcomes);
    Ch.Share = Share[I] / static_cast<double>(Outcomes);
    Ch.BestFinish = Best[I];
    Ch.WorstFinish = Worst[I];
    E.Chances = Ch;
    if (LeaveOutBrackets) E.Picks.clear();
  }
  // Standings order: points high to low, file order for equal points.
  std::stable_sort(Entries.begin(), Entries.end(), [](const ShareEntry& A, const ShareEntry& B) { return A.Points > B.Points; });
  for (std::size_t I = 0; I < N; ++I)
    Entries[I].Rank = I > 0 && Entries[I].Points == Entries[I - 1].Points ? Entries[I - 1].Rank : I + 1;
  Page.Entries = std::move(Entries);
  Page.Method.Type = ShareMethod::Kind::Exact;
  Page.Method.Count = Outcomes;
  return Page;
}
