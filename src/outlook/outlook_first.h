// First place over the outcomes: which entries can be first at all, the odds of each game,
// and the integer sums a thread keeps, shared by the walk over every entry and the walk
// over classes of entries.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "outlook/outlook.h"

namespace outlook_first {

constexpr std::uint64_t One = std::uint64_t{1} << 62;  // probability 1 in fixed point

// A weight times a probability, both in fixed point.
inline std::uint64_t Times(std::uint64_t A, std::uint64_t B) {
  return static_cast<std::uint64_t>((static_cast<Uint128>(A) * B + (One >> 1)) >> 62);
}

// The chance, in fixed point, that the first slot beats the second: even without ratings.
struct Odds {
  std::uint64_t Prob[64][64];
  Odds(const Tournament& T, const std::vector<double>& Ratings);
};

// Each entry's least and most total, and the contenders: the entries that no other entry
// passes in every outcome.
struct Contenders {
  std::vector<std::int32_t> Max;
  std::int32_t LowestMin = 0;  // the lowest of the entries' least totals
  std::vector<std::uint32_t> List;
  std::vector<std::int32_t> Of;  // entry -> index in List, or -1
  Contenders(const Pool& P, unsigned Threads);
};

// The sums of one thread: per contender (or per class standing for several), per game
// whose sides split the shares, and the weight of every outcome seen.
struct FirstPlaceSums {
  std::vector<EntryCounts> Counts;
  std::vector<Uint128> SwingShare;  // leader, game, side
  std::vector<std::array<Uint128, 2>> SwingWeight;
  Uint128 Total = 0;
  std::size_t Games = 0;

  void Start(std::size_t Leaders, std::size_t SwingGames) {
    Games = SwingGames;
    Counts.assign(Leaders, EntryCounts{});
    SwingShare.assign(Leaders * Games * 2, 0);
    SwingWeight.assign(Games, {0, 0});
    Total = 0;
  }
  void Grow(std::size_t Leaders) {
    Counts.resize(Leaders);
    SwingShare.resize(Leaders * Games * 2, 0);
  }
  // A thread's sums by contender are kept only for the contenders it has seen first: Key
  // holds each one's contender number, in the order they came, and Places the other way,
  // a table hashed by contender (place + 1, 0 for none) kept at most half full. A thread
  // seldom sees more than a few of a large pool's contenders lead, and each place is some
  // hundred bytes; a table by contender on every thread was 10 bytes an entry in a large
  // pool.
  std::vector<std::uint32_t> Key, Places;
  void StartSparse(std::size_t SwingGames) {
    Start(0, SwingGames);
    Key.clear();
    Places.assign(64, 0);
  }
  std::size_t SlotFor(std::size_t Contender) {
    const auto C = static_cast<std::uint32_t>(Contender);
    const std::size_t Mask = Places.size() - 1;
    std::size_t At = Spread(C) & Mask;
    for (; Places[At]; At = (At + 1) & Mask)
      if (Key[Places[At] - 1] == C) return Places[At] - 1;
    Key.push_back(C);
    Grow(Key.size());
    Places[At] = static_cast<std::uint32_t>(Key.size());
    if (2 * Key.size() > Places.size()) {
      Places.assign(2 * Places.size(), 0);
      for (std::size_t Slot = 0; Slot < Key.size(); ++Slot) {
        std::size_t To = Spread(Key[Slot]) & (Places.size() - 1);
        while (Places[To]) To = (To + 1) & (Places.size() - 1);
        Places[To] = static_cast<std::uint32_t>(Slot + 1);
      }
    }
    return Key.size() - 1;
  }
  static std::size_t Spread(std::uint32_t C) { return static_cast<std::size_t>((C * 0x9E3779B97F4A7C15ull) >> 32); }
  // An outcome of weight Weight; Sides[I] is the side that won swing game I in it.
  void Outcome(std::uint64_t Weight, const int* Sides) {
    Total += Weight;
    for (std::size_t I = 0; I < Games; ++I) SwingWeight[I][static_cast<std::size_t>(Sides[I])] += Weight;
  }
  // Leader L is one of K that share first place in that outcome.
  void Lead(std::size_t L, std::uint64_t K, std::uint64_t Weight, Uint128 Part, Uint128 PartSq, const int* Sides) {
    LeadCounts(L, K, Weight, Part, PartSq);
    AddSides(L, Part, Sides);
  }
  // Part of first place to leader L, split by the side each swing game went.
  void AddSides(std::size_t L, Uint128 Part, const int* Sides) {
    for (std::size_t I = 0; I < Games; ++I) SwingShare[(L * Games + I) * 2 + static_cast<std::size_t>(Sides[I])] += Part;
  }
  // The same as Lead but for the swing shares, left to the caller.
  void LeadCounts(std::size_t L, std::uint64_t K, std::uint64_t Weight, Uint128 Part, Uint128 PartSq) {
    EntryCounts& C = Counts[L];
    if (K == 1) {
      ++C.WinsCount;
      C.WinsWeight += Weight;
    } else {
      ++C.TiesCount;
      C.TiesWeight += Weight;
    }
    C.Share += Part;
    C.ShareSq += PartSq;
  }
  // Leader L of From, added to leader To here.
  void AddLeader(std::size_t To, const FirstPlaceSums& From, std::size_t L) {
    AddFirstPlace(Counts[To], From.Counts[L]);
    AddSwings(To, From, L);
  }
  void AddSwings(std::size_t To, const FirstPlaceSums& From, std::size_t L) {
    for (std::size_t I = 0; I < Games * 2; ++I) SwingShare[To * Games * 2 + I] += From.SwingShare[L * Games * 2 + I];
  }
  // The first-place figures of From (not its finishes) added to To.
  static void AddFirstPlace(EntryCounts& To, const EntryCounts& From) {
    To.WinsCount += From.WinsCount;
    To.TiesCount += From.TiesCount;
    To.WinsWeight += From.WinsWeight;
    To.TiesWeight += From.TiesWeight;
    To.Share += From.Share;
    To.ShareSq += From.ShareSq;
  }
};

// A finish shared by the threads, lowered (best) or raised (worst) to V where that is
// further.
inline void Lower(std::atomic<std::uint32_t>& A, std::uint32_t V) {
  std::uint32_t Old = A.load(std::memory_order_relaxed);
  while (V < Old && !A.compare_exchange_weak(Old, V, std::memory_order_relaxed)) {
  }
}
inline void Raise(std::atomic<std::uint32_t>& A, std::uint32_t V) {
  std::uint32_t Old = A.load(std::memory_order_relaxed);
  while (V > Old && !A.compare_exchange_weak(Old, V, std::memory_order_relaxed)) {
  }
}

// The side (0 or 1) that won each swing game under the winners W.
void SwingSides(const Pool& P, const std::vector<int>& SwingGames, const Outcome& W, int* Sides);
// The shares of an outcome shared by K: Weight * 2^64 / K and / K^2.
inline void Parts(std::uint64_t Weight, std::uint64_t K, Uint128& Part, Uint128& PartSq) {
  if (K == 1) {
    Part = PartSq = static_cast<Uint128>(Weight) << 64;
    return;
  }
  Part = (static_cast<Uint128>(Weight) << 64) / K;
  PartSq = (static_cast<Uint128>(Weight) << 64) / (K * K);
}
// The threads' sums (kept sparse) made the result's first-place counts by entry,
// and the swing games.
void MergeFirstPlace(const Pool& P, const EnumerationRequest& R, const std::vector<std::uint32_t>& ContenderList,
                     const std::vector<const FirstPlaceSums*>& Parts, OutlookResult& Out);

}  // namespace outlook_first
