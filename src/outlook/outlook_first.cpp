// First place: the contenders, the odds of each game, and adding up the threads' sums.
#include "outlook/outlook_first.h"

#include <algorithm>
#include <cmath>

#include "outlook/outlook_tree.h"

namespace outlook_first {

using namespace outlook_tree;

// Ratings is indexed by a slot's NameId, not by the slot, so when it isn't empty it must reach
// every NameId of the 64 slots.
Odds::Odds(const Tournament& T, const std::vector<double>& Ratings) {
  for (int A = 0; A < 64; ++A)
    for (int B = 0; B < 64; ++B) {
      double Pa = 0.5;
      if (!Ratings.empty()) {
        const double Ra = Ratings[T.NameId[A]], Rb = Ratings[T.NameId[B]];
        // A slot rated 400 above its opponent gets 1 / (1 + 10^-1), about 0.909, and the opponent
        // about 0.091 when the pair comes up the other way round.
        Pa = 1.0 / (1.0 + std::pow(10.0, (Rb - Ra) / 400.0));
      }
      Prob[A][B] = static_cast<std::uint64_t>(std::llround(std::clamp(Pa, 0.0, 1.0) * static_cast<double>(One)));
    }
}

Contenders::Contenders(const Pool& P, unsigned Threads) {
  const EntryTable& E = P.Entries;
  const std::uint32_t N = E.Count;
  Max.resize(N);
  std::vector<std::int32_t> Min(N);
  EveryEntryBest(P, Threads, [&](std::size_t X, std::int32_t Most, std::int32_t Least) {
    Max[X] = Most + E.Base[X];
    Min[X] = Least + E.Base[X];
  });
  // An entry that some other entry always passes is never first.
  std::int32_t TopMin = Impossible, SecondMin = Impossible;
  for (std::uint32_t X = 0; X < N; ++X) {
    // SecondMin must take the old TopMin before it is overwritten. An equal least total falls to
    // the next branch, so leasts of 50, 70 and 70 leave both at 70.
    if (Min[X] > TopMin) SecondMin = TopMin, TopMin = Min[X];
    else if (Min[X] > SecondMin) SecondMin = Min[X];
  }
  if (N) LowestMin = *std::min_element(Min.begin(), Min.end());
  Of.assign(N, -1);
  for (std::uint32_t X = 0; X < N; ++X) {
    // The holder of the highest least total is measured against the next one, since it can't be
    // ruled out by its own total.
    const std::int32_t Others = Min[X] == TopMin ? SecondMin : TopMin;
    // Equality stays in, because such an entry can still share first place. Going through X in
    // order keeps List ascending by entry.
    if (Others <= Max[X]) {
      Of[X] = static_cast<std::int32_t>(List.size());
      List.push_back(X);
    }
  }
}

void SwingSides(const Pool& P, const std::vector<int>& SwingGames, const Outcome& W, int* Sides) {
  for (std::size_t I = 0; I < SwingGames.size(); ++I) {
    const int Game = SwingGames[I];
    Sides[I] = W[Game] == P.T.Side(Game, 0, P.T.Winner) ? 0 : 1;
  }
}

// Each thread numbers its slots in the order it met its leaders, so slots of different threads
// don't match; Key turns each into a contender index, the common ground for adding.
void MergeFirstPlace(const Pool& P, const EnumerationRequest& R, const std::vector<std::uint32_t>& ContenderList,
                     const std::vector<const FirstPlaceSums*>& Parts, OutlookResult& Out) {
  Out.TotalWeight = 0;
  for (const FirstPlaceSums* Th : Parts) Out.TotalWeight += Th->Total;
  // The counts go to the entries that some thread saw first, in file order (the
  // contenders' order); the swing shares are gathered by contender.
  std::vector<std::uint32_t> Place(ContenderList.size(), 0);  // place in Out.Counts + 1
  for (const FirstPlaceSums* Th : Parts)
    for (std::uint32_t C : Th->Key) Place[C] = 1;
  Out.Counts.Clear();
  for (std::size_t C = 0; C < ContenderList.size(); ++C)
    if (Place[C]) {
      Out.Counts.For(ContenderList[C]);
      // Place turns from a mark into a position plus one: if only contenders 2 and 5 were seen,
      // they get 1 and 2.
      Place[C] = static_cast<std::uint32_t>(Out.Counts.Entry.size());
    }
  FirstPlaceSums All;
  All.Games = R.SwingGames.size();
  // Only the swing shares of All are used; its Counts stay empty.
  All.SwingShare.assign(All.Games ? ContenderList.size() * All.Games * 2 : 0, 0);
  for (const FirstPlaceSums* Th : Parts)
    for (std::size_t Slot = 0; Slot < Th->Key.size(); ++Slot) {
      FirstPlaceSums::AddFirstPlace(Out.Counts.Sums[Place[Th->Key[Slot]] - 1], Th->Counts[Slot]);
      All.AddSwings(Th->Key[Slot], *Th, Slot);
    }
  Out.Games.clear();
  for (std::size_t I = 0; I < R.SwingGames.size(); ++I) {
    GameSwing Sw;
    Sw.Game = R.SwingGames[I];
    Sw.First = P.T.Side(Sw.Game, 0, P.T.Winner);
    Sw.Second = P.T.Side(Sw.Game, 1, P.T.Winner);
    for (const FirstPlaceSums* Th : Parts) {
      Sw.Weight[0] += Th->SwingWeight[I][0];
      Sw.Weight[1] += Th->SwingWeight[I][1];
    }
    for (std::size_t C = 0; C < ContenderList.size(); ++C) {
      // With 4 swing games, contender 3 and game 2 give (12 + 2) * 2 = 28, and 29 for the second
      // side.
      const std::size_t At = (C * R.SwingGames.size() + I) * 2;
      if (All.SwingShare[At] || All.SwingShare[At + 1]) Sw.Share.For(ContenderList[C]) = {All.SwingShare[At], All.SwingShare[At + 1]};
    }
    Out.Games.push_back(std::move(Sw));
  }
}

}  // namespace outlook_first
