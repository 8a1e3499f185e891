// The pieces the engine's searches share: the tree search over the bracket, scoring one
// row under an outcome, and running work on every thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "core/pool_state.h"
#include "outlook/outlook.h"

namespace outlook_tree {

constexpr std::int32_t Impossible = INT32_MIN / 2;

// For every game, the slots that may still win it (one bit per field slot). A search
// narrows them: a decided game has one bit.
using Masks = std::array<std::uint64_t, GameCount>;

// Best (or worst) total gain over the outcomes the masks allow, for the gain
// WA*[A picked the winner] - WB*[B picked the winner] in every open game; B may be null.
// With Witness, also one outcome that reaches it. Impossible when the masks allow none.
struct TreeSearch {
  const Tournament& T;
  std::array<int, GameCount> Col;  // the game's column in a row, -1 when decided
  explicit TreeSearch(const Tournament& Tour) : T(Tour) {
    Col.fill(-1);
    for (std::size_t J = 0; J < T.Open.size(); ++J) Col[T.Open[J]] = static_cast<int>(J);
  }

  // The general form: Gain(K, C, S) is what the total gains when slot S wins game K
  // (column C of a row, -1 when decided).
  template <bool Max, class V, class GainOf>
  V Solve(const Masks& Allowed, GainOf Gain, Outcome* Witness) const {
    constexpr V None = std::numeric_limits<V>::min() / 2;
    // Val[R][S]: the best gain of slot S's part of the bracket up to round R when S wins
    // there; only the slots in Valid[R] have one. Walking the set bits only keeps the cost
    // to the slots still in it.
    V Val[7][64];
    std::uint64_t Valid[7];
    for (int S = 0; S < 64; ++S) Val[0][S] = 0;
    Valid[0] = ~std::uint64_t{0};
    auto Better = [](V X, V Y) { return Max ? X > Y : X < Y; };
    for (int R = 1; R <= 6; ++R) {
      const int Size = 1 << R, Half = Size / 2;
      Valid[R] = 0;
      for (int Base = 0, I = 1; Base < 64; Base += Size, ++I) {
        const int K = GameIndex(R, I);
        const std::uint64_t Range = (Size == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << Size) - 1) << Base);
        const std::uint64_t Lower = ((std::uint64_t{1} << Half) - 1) << Base;
        const std::uint64_t Before = Valid[R - 1] & Range;
        const std::uint64_t Sides[2] = {Before & Lower, Before & ~Lower};
        if (!Sides[0] || !Sides[1]) continue;
        V HalfBest[2];
        for (int H = 0; H < 2; ++H) {
          std::uint64_t Bits = Sides[H];
          HalfBest[H] = Val[R - 1][__builtin_ctzll(Bits)];
          for (Bits &= Bits - 1; Bits; Bits &= Bits - 1) {
            const V X = Val[R - 1][__builtin_ctzll(Bits)];
            if (Better(X, HalfBest[H])) HalfBest[H] = X;
          }
        }
        const int C = Col[K];
        for (std::uint64_t Bits = Before & Allowed[K]; Bits; Bits &= Bits - 1) {
          const int S = __builtin_ctzll(Bits);
          const V Other = HalfBest[(Lower >> S & 1) ? 1 : 0];
          Val[R][S] = Val[R - 1][S] + Other + (C >= 0 ? Gain(K, C, S) : V{0});
          Valid[R] |= std::uint64_t{1} << S;
        }
      }
    }
    auto Pick = [&](int R, int From, int To) {
      int Chosen = NoTeam;
      for (int S = From; S < To; ++S)
        if ((Valid[R] >> S & 1) && (Chosen == NoTeam || Better(Val[R][S], Val[R][Chosen]))) Chosen = S;
      return Chosen;
    };
    const int Champion = Pick(6, 0, 64);
    if (Champion == NoTeam) return None;
    if (Witness) {
      // Down from the final: each game's winner came through one half; the other half's
      // best team won there.
      Outcome& O = *Witness;
      O[GameIndex(6, 1)] = Champion;
      for (int R = 6; R >= 2; --R)
        for (int I = 1; I <= GamesInRound(R); ++I) {
          const int Winner = O[GameIndex(R, I)];
          const int Size = 1 << R, Base = (I - 1) * Size, Half = Size / 2;
          const int H = Winner >= Base + Half;
          O[GameIndex(R - 1, 2 * I - 1 + H)] = Winner;
          const int From = Base + (1 - H) * Half;
          O[GameIndex(R - 1, 2 * I - H)] = Pick(R - 1, From, From + Half);
        }
    }
    return Val[6][Champion];
  }

  template <bool Max>
  std::int32_t Best(const Masks& Allowed, const std::uint8_t* A, const std::uint8_t* B,
                    Outcome* Witness = nullptr) const {
    const std::int32_t V = Solve<Max, std::int32_t>(
        Allowed,
        [&](int K, int C, int S) {
          const std::uint8_t Id = T.NameId[S];
          const std::int32_t W = T.Weight(K);
          return (A && A[C] == Id ? W : 0) - (B && B[C] == Id ? W : 0);
        },
        Witness);
    return V == std::numeric_limits<std::int32_t>::min() / 2 ? Impossible : V;
  }
};

inline std::int32_t ScoreRow(const Tournament& T, std::int32_t Base, const std::uint8_t* Row, const Outcome& W) {
  std::int32_t S = Base;
  for (std::size_t J = 0; J < T.Open.size(); ++J) {
    const int K = T.Open[J];
    if (Row[J] == T.NameId[W[K]]) S += T.Weight(K);
  }
  return S;
}

inline unsigned ThreadCount(unsigned Asked) {
  if (Asked) return Asked;
  unsigned N = std::thread::hardware_concurrency();
  return N ? N : 1;
}

// Runs Work(I) for I in [0, Count) on Threads threads.
template <class F>
void Parallel(std::size_t Count, unsigned Threads, F Work) {
  std::atomic<std::size_t> Next{0};
  auto Run = [&] {
    for (std::size_t I; (I = Next.fetch_add(1)) < Count;) Work(I);
  };
  std::vector<std::thread> Pool;
  for (unsigned I = 1; I < std::min<std::size_t>(Threads, Count); ++I) Pool.emplace_back(Run);
  Run();
  for (auto& Th : Pool) Th.join();
}

// Runs Work(Begin, End) for each run of Chunk items in [0, Count) on Threads threads.
template <class F>
void ParallelRuns(std::size_t Count, std::size_t Chunk, unsigned Threads, F Work) {
  Parallel((Count + Chunk - 1) / Chunk, Threads,
           [&](std::size_t C) { Work(C * Chunk, std::min(Count, C * Chunk + Chunk)); });
}

// Narrows the masks to the slots that can still win each game: a slot must win its way
// up, and a game below one whose winner is settled goes to that winner.
inline void NarrowMasks(Masks& M) {
  for (int K = 0; K < GameCount; ++K)
    if (RoundOfGame(K) > 1) {
      const int R = RoundOfGame(K), I = GameInRound(K);
      M[K] &= M[GameIndex(R - 1, 2 * I - 1)] | M[GameIndex(R - 1, 2 * I)];
    }
  for (int K = GameCount - 1; K >= 0; --K)
    if (RoundOfGame(K) > 1 && (M[K] & (M[K] - 1)) == 0) {
      const int R = RoundOfGame(K), I = GameInRound(K);
      for (int C : {GameIndex(R - 1, 2 * I - 1), GameIndex(R - 1, 2 * I)})
        if (M[C] & M[K]) M[C] = M[K];
    }
}

}  // namespace outlook_tree
