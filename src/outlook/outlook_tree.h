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

// The most and the least each of up to RowLanes rows can gain over the outcomes the masks
// allow, its own picks alone (as TreeSearch::Best with no B), side by side: the search is
// the same for every row, only what a pick gains differs, so each step is a short loop over
// the rows that the compiler makes vector code. Impossible when the masks allow no
// outcome.
constexpr int RowLanes = 16;
inline void BestOfRows(const TreeSearch& Tree, const Masks& Allowed, const std::uint8_t (*Rows)[GameCount], int Count,
                       std::int32_t* Most, std::int32_t* Least) {
  using Lanes = std::int32_t[RowLanes];
  const Tournament& T = Tree.T;
  // The rows' picks by column, and each round's best (Hi) and worst (Lo) gain of every
  // slot's part of the bracket, two rounds at a time.
  alignas(64) std::uint8_t Pick[GameCount][RowLanes] = {};
  for (int L = 0; L < Count; ++L)
    for (std::size_t C = 0; C < T.Open.size(); ++C) Pick[C][L] = Rows[L][C];
  alignas(64) Lanes Hi[2][64], Lo[2][64];
  std::uint64_t Valid[2] = {~std::uint64_t{0}, 0};
  for (int S = 0; S < 64; ++S)
    for (int L = 0; L < RowLanes; ++L) Hi[0][S][L] = Lo[0][S][L] = 0;
  for (int R = 1; R <= 6; ++R) {
    const int Now = R & 1, Before = Now ^ 1, Size = 1 << R, Half = Size / 2;
    Valid[Now] = 0;
    for (int Base = 0, I = 1; Base < 64; Base += Size, ++I) {
      const int K = GameIndex(R, I);
      const std::uint64_t Range = (Size == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << Size) - 1) << Base);
      const std::uint64_t Lower = ((std::uint64_t{1} << Half) - 1) << Base;
      const std::uint64_t In = Valid[Before] & Range;
      const std::uint64_t Sides[2] = {In & Lower, In & ~Lower};
      if (!Sides[0] || !Sides[1]) continue;
      alignas(64) Lanes HalfHi[2], HalfLo[2];
      for (int H = 0; H < 2; ++H) {
        std::uint64_t Bits = Sides[H];
        const int First = __builtin_ctzll(Bits);
        for (int L = 0; L < RowLanes; ++L) HalfHi[H][L] = Hi[Before][First][L], HalfLo[H][L] = Lo[Before][First][L];
        for (Bits &= Bits - 1; Bits; Bits &= Bits - 1) {
          const int S = __builtin_ctzll(Bits);
          for (int L = 0; L < RowLanes; ++L) {
            HalfHi[H][L] = std::max(HalfHi[H][L], Hi[Before][S][L]);
            HalfLo[H][L] = std::min(HalfLo[H][L], Lo[Before][S][L]);
          }
        }
      }
      const int C = Tree.Col[K];
      const std::int32_t W = C >= 0 ? T.Weight(K) : 0;
      const std::uint8_t* Picked = C >= 0 ? Pick[C] : Pick[0];
      for (std::uint64_t Bits = In & Allowed[K]; Bits; Bits &= Bits - 1) {
        const int S = __builtin_ctzll(Bits);
        const int Other = (Lower >> S & 1) ? 1 : 0;
        const std::uint8_t Id = T.NameId[S];
        for (int L = 0; L < RowLanes; ++L) {
          const std::int32_t Gain = Picked[L] == Id ? W : 0;
          Hi[Now][S][L] = Hi[Before][S][L] + HalfHi[Other][L] + Gain;
          Lo[Now][S][L] = Lo[Before][S][L] + HalfLo[Other][L] + Gain;
        }
        Valid[Now] |= std::uint64_t{1} << S;
      }
    }
  }
  // Round 6 is held where round 0 was.
  std::uint64_t Champions = Valid[0];
  if (!Champions) {
    for (int L = 0; L < Count; ++L) Most[L] = Least[L] = Impossible;
    return;
  }
  alignas(64) Lanes Top, Bottom;
  const int First = __builtin_ctzll(Champions);
  for (int L = 0; L < RowLanes; ++L) Top[L] = Hi[0][First][L], Bottom[L] = Lo[0][First][L];
  for (Champions &= Champions - 1; Champions; Champions &= Champions - 1) {
    const int S = __builtin_ctzll(Champions);
    for (int L = 0; L < RowLanes; ++L) Top[L] = std::max(Top[L], Hi[0][S][L]), Bottom[L] = std::min(Bottom[L], Lo[0][S][L]);
  }
  for (int L = 0; L < Count; ++L) Most[L] = Top[L], Least[L] = Bottom[L];
}

inline std::int32_t ScoreRow(const Tournament& T, std::int32_t Base, const std::uint8_t* Row, const Outcome& W) {
  std::int32_t S = Base;
  for (std::size_t J = 0; J < T.Open.size(); ++J) {
    const int K = T.Open[J];
    if (Row[J] == T.NameId[W[K]]) S += T.Weight(K);
  }
  return S;
}

// Counts of entries at each total made counts of the entries above it.
inline void CountAbove(std::vector<std::uint32_t>& Counts) {
  std::uint32_t Above = 0;
  for (std::size_t V = Counts.size(); V-- > 0;) {
    const std::uint32_t Here = Counts[V];
    Counts[V] = Above;
    Above += Here;
  }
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

// Sorts Items by Less: a part per thread, then the parts merged in pairs.
template <class V, class F>
void SortInParts(std::vector<V>& Items, unsigned Threads, F Less) {
  const std::size_t Parts = std::max<std::size_t>(1, std::min<std::size_t>(Threads, Items.size() / 4096));
  auto Edge = [&](std::size_t Part) { return Items.begin() + static_cast<std::ptrdiff_t>(Items.size() * Part / Parts); };
  Parallel(Parts, Threads, [&](std::size_t Part) { std::sort(Edge(Part), Edge(Part + 1), Less); });
  for (std::size_t Width = 1; Width < Parts; Width *= 2)
    Parallel((Parts + 2 * Width - 1) / (2 * Width), Threads, [&](std::size_t Pair) {
      const std::size_t From = Pair * 2 * Width;
      if (From + Width < Parts) std::inplace_merge(Edge(From), Edge(From + Width), Edge(std::min(Parts, From + 2 * Width)), Less);
    });
}

// Every row's most and least gain over every outcome, on every thread: Fill(X, Row) writes
// row X's picks into Row, and Take(X, Most, Least) is given its gains, for X in [0, Count).
template <class FillRow, class TakeGains>
void EveryBestOfRows(const Tournament& T, std::size_t Count, unsigned Threads, FillRow Fill, TakeGains Take) {
  const TreeSearch Tree(T);
  ParallelRuns(Count, 1024, Threads, [&](std::size_t Begin, std::size_t End) {
    std::uint8_t Rows[RowLanes][GameCount];
    std::int32_t Most[RowLanes], Least[RowLanes];
    for (std::size_t X0 = Begin; X0 < End; X0 += RowLanes) {
      const int N = static_cast<int>(std::min<std::size_t>(RowLanes, End - X0));
      for (int L = 0; L < N; ++L) Fill(X0 + static_cast<std::size_t>(L), Rows[L]);
      BestOfRows(Tree, T.CanWin, Rows, N, Most, Least);
      for (int L = 0; L < N; ++L) Take(X0 + static_cast<std::size_t>(L), Most[L], Least[L]);
    }
  });
}

// The same for every entry of the pool: Take(X, Most, Least) for entry X, its gains
// without its base.
template <class TakeGains>
void EveryEntryBest(const Pool& P, unsigned Threads, TakeGains Take) {
  const EntryTable& E = P.Entries;
  EveryBestOfRows(
      P.T, E.Count, Threads,
      [&](std::size_t X, std::uint8_t* Row) { std::copy_n(E.Row(static_cast<std::uint32_t>(X)), E.Width, Row); }, Take);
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
