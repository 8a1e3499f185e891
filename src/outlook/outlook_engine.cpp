// The engine: max possible, the ranks, and the walk over outcomes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

#include "outlook/outlook.h"
#include "outlook/outlook_first.h"
#include "outlook/outlook_tree.h"
#include "vector/vector_kernels.h"

using namespace outlook_tree;
using namespace outlook_first;

std::int64_t MaxPossible(const Pool& P, std::uint32_t E) {
  TreeSearch Tree(P.T);
  return Tree.Best<true>(P.T.CanWin, P.Entries.Row(E), nullptr) + P.Entries.Base[E];
}

std::int64_t MinPossible(const Pool& P, std::uint32_t E) {
  TreeSearch Tree(P.T);
  return Tree.Best<false>(P.T.CanWin, P.Entries.Row(E), nullptr) + P.Entries.Base[E];
}

std::vector<OutlookEntry> BasicEntries(const Pool& P) {
  const EntryTable& E = P.Entries;
  std::vector<OutlookEntry> Out(E.Count);
  for (std::uint32_t X = 0; X < E.Count; ++X) {
    Out[X].Index = X + 1;
    Out[X].Points = E.Points(X);
  }
  if (!E.Count) return Out;
  // A rank is 1 + the number of entries with more points: counted at each total when the
  // totals span no more than a few times the entries, as they nearly always do, else found
  // in the points sorted high to low.
  const auto [Lowest, Highest] =
      std::minmax_element(Out.begin(), Out.end(), [](const OutlookEntry& A, const OutlookEntry& B) { return A.Points < B.Points; });
  const std::int64_t Low = Lowest->Points, Span = std::int64_t{Highest->Points} - Low + 1;
  if (Span <= 4 * std::int64_t{E.Count} + 1024) {
    std::vector<std::uint32_t> Above(static_cast<std::size_t>(Span), 0);
    for (const OutlookEntry& R : Out) ++Above[static_cast<std::size_t>(R.Points - Low)];
    CountAbove(Above);
    for (OutlookEntry& R : Out) R.Rank = 1 + Above[static_cast<std::size_t>(R.Points - Low)];
  } else {
    std::vector<std::int32_t> High(E.Count);
    for (std::uint32_t X = 0; X < E.Count; ++X) High[X] = Out[X].Points;
    std::sort(High.begin(), High.end(), std::greater<>());
    for (OutlookEntry& R : Out)
      R.Rank = static_cast<std::uint32_t>(std::lower_bound(High.begin(), High.end(), R.Points, std::greater<>()) - High.begin() + 1);
  }
  if (!E.NamesLater) NameRows(P, Out);
  return Out;
}

void NameRows(const Pool& P, std::vector<OutlookEntry>& Rows) {
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X) Rows[X].SetName(P.Entries.Name(X));
}

std::vector<std::int64_t> ScoreOutcome(const Pool& P, const Outcome& Winners) {
  std::vector<std::int64_t> S(P.Entries.Count);
  for (std::uint32_t E = 0; E < P.Entries.Count; ++E)
    S[E] = ScoreRow(P.T, P.Entries.Base[E], P.Entries.Row(E), Winners);
  return S;
}

std::vector<int> NextRoundGames(const Tournament& T) {
  std::vector<int> Games;
  if (T.Open.empty()) return Games;
  const int Round = RoundOfGame(T.Open.front());
  for (int K : T.Open)
    if (RoundOfGame(K) == Round && T.Side(K, 0, T.Winner) != NoTeam && T.Side(K, 1, T.Winner) != NoTeam)
      Games.push_back(K);
  return Games;
}

// ---------------------------------------------------------------- the walk over outcomes

namespace {

std::uint64_t Mix(std::uint64_t X) {
  X += 0x9E3779B97F4A7C15ull;
  X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
  X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
  return X ^ (X >> 31);
}

struct Walker {
  const Pool& P;
  const EnumerationRequest& Req;
  const std::uint32_t N;
  const std::size_t G;
  decltype(VectorKernels::MoveTotals) const Step = Kernels().MoveTotals;
  std::vector<std::uint8_t> Cols;  // G rows of N picks
  Contenders Cn;
  const std::vector<std::int32_t>& ContenderOf = Cn.Of;
  const Odds Od;
  const std::uint64_t (&Prob)[64][64] = Od.Prob;
  std::int32_t Low = 0, High = 0;         // every total lies in [Low, High]
  bool Histogram = true;
  bool Wide = false;  // enough entries to count them in several histograms side by side
  std::vector<std::optional<std::int64_t>> Guess;
  bool Split = false;

  Walker(const Pool& Pl, const EnumerationRequest& R)
      : P(Pl), Req(R), N(Pl.Entries.Count), G(Pl.T.Open.size()), Cn(Pl, ThreadCount(R.Threads)), Od(Pl.T, R.Ratings) {
    const EntryTable& E = P.Entries;
    Cols.resize(G * N);
    for (std::uint32_t X = 0; X < N; ++X)
      for (std::size_t J = 0; J < G; ++J) Cols[J * N + X] = E.Row(X)[J];
    Low = Cn.LowestMin;
    High = N ? *std::max_element(Cn.Max.begin(), Cn.Max.end()) : 0;
    // Ranks by counting the entries at each total, when the totals are few enough for
    // clearing the counts at every outcome to cost no more than the entries themselves;
    // else (round weights in the thousands, few entries) by sorting the totals.
    const std::int64_t Spread = static_cast<std::int64_t>(High) - Low;
    Histogram = Spread < (1 << 20) && Spread <= 8 * static_cast<std::int64_t>(N) + 65536;
    Wide = Histogram && N >= 16 * (static_cast<std::uint64_t>(High - Low) + 2);
    Batch = R.Exact ? 0 : BatchSamples();
    if (Batch) {
      SharedBest = std::vector<std::atomic<std::uint32_t>>(N);
      SharedWorst = std::vector<std::atomic<std::uint32_t>>(N);
      for (std::uint32_t X = 0; X < N; ++X) {
        SharedBest[X].store(UINT32_MAX, std::memory_order_relaxed);
        SharedWorst[X].store(0, std::memory_order_relaxed);
      }
      Base16.resize(N);
      for (std::uint32_t X = 0; X < N; ++X) Base16[X] = static_cast<std::uint16_t>(E.Base[X] - Low);
      for (int K : P.T.Open) Weight16.push_back(static_cast<std::uint16_t>(P.T.Weight(K)));
      if (High - Low < 255) {
        Base8.assign(Base16.begin(), Base16.end());
        for (std::uint16_t W : Weight16) Weight8.push_back(static_cast<std::uint8_t>(W));
      }
    }
    if (R.FinalTotal && G == 0) {
      Split = true;
      for (std::uint32_t X = 0; X < N; ++X) Guess.push_back(TiebreakGuess(E.Name(X)));
    }
  }

  struct Thread {
    std::vector<std::int32_t> S;
    Outcome W;
    FirstPlaceSums Sums;  // by contender
    std::vector<std::uint32_t> Hist, Top, OtherTop;
    std::vector<std::uint32_t> Best, Worst;  // each thread's own, merged by min and max at the end
    std::vector<std::int32_t> Moved;         // the totals of a leaf reached by one more game
    // A batch of samples (see SampleBatch): each sample's winners and their name ids, its
    // counts at each total that become its ranks, its leaders; one block's totals.
    std::vector<Outcome> Drawn;
    std::vector<std::uint8_t> Ids;
    std::vector<std::uint32_t> Ranks;
    std::vector<std::vector<std::uint32_t>> Tops;
    std::vector<std::uint16_t> Block;
  };

  // Samples are taken in batches where the totals' spread allows: a batch's totals are
  // made a block of entries at a time, every sample of the batch in turn, so that the
  // block's picks and totals stay in the cache instead of every entry's total being
  // carried through memory once a game. The first pass counts each sample's entries at
  // each total, which gives every rank; the second makes the totals again and ranks them.
  // The totals are made in 16 bits, less Low, all the games of an outcome at once.
  static constexpr std::size_t BlockEntries = 2048;
  // The samples' totals of a block lie this far apart, a little more than a block, so that
  // an entry's totals do not all fall in the same few lines of the cache.
  static constexpr std::size_t BlockStride = BlockEntries + 40;
  std::size_t BatchSamples() const {
    const std::size_t Values = static_cast<std::size_t>(High - Low) + 2;
    if (!Histogram || Values > (std::size_t{1} << 16)) return 0;
    return std::clamp<std::size_t>((std::size_t{1} << 20) / Values, 1, 32);
  }
  // Each entry's total less Low and each open game's weight, in 16 bits, and in 8 bits when
  // the totals span fewer than 256 values (twice the entries to a vector step).
  std::vector<std::uint16_t> Base16, Weight16;
  std::vector<std::uint8_t> Base8, Weight8;
  std::size_t Batch = 0;                        // BatchSamples() when sampling
  // In batches every entry's best and worst finish are kept once for all the threads, each
  // thread lowering and raising them once a batch.
  mutable std::vector<std::atomic<std::uint32_t>> SharedBest, SharedWorst;

  void Start(Thread& Th) const {
    Th.W = P.T.Winner;
    Th.Sums.StartSparse(Req.SwingGames.size());
    // Batches keep their own totals and counts, a block at a time, and the finishes once
    // for every thread.
    if (Batch) return;
    Th.S = P.Entries.Base;
    if (Histogram) {
      const std::size_t Values = static_cast<std::size_t>(High - Low) + 2;
      Th.Hist.assign(Values * 4, 0);
    }
    Th.Best.assign(N, UINT32_MAX);
    Th.Worst.assign(N, 0);
  }

  void Add(Thread& Th, std::size_t J, std::uint8_t Id, std::int32_t Delta) const {
    if (Delta == 0) return;
    Moved(Cols.data() + J * N, Id, Delta, 0, 0, Th.S.data(), Th.S.data());
  }

  // Game J's points move from the entries that picked From to those that picked To.
  void Swap(Thread& Th, std::size_t J, std::uint8_t From, std::uint8_t To, std::int32_t Delta) const {
    Moved(Cols.data() + J * N, To, Delta, From, -Delta, Th.S.data(), Th.S.data());
  }

  // Out = S plus Delta where the column holds Id and Other where it holds OtherId (Out
  // may be S): the vector kernels' step, sixteen entries at a time where the machine can.
  void Moved(const std::uint8_t* C, std::uint8_t Id, std::int32_t Delta, std::uint8_t OtherId, std::int32_t Other,
             const std::int32_t* S, std::int32_t* Out) const {
    Step(C, N, Id, Delta, OtherId, Other, S, Out);
  }

  // The leaf below the last open game when Team wins it: the totals are moved into a
  // buffer of the thread's own rather than added and taken back.
  void LastLeaf(Thread& Th, std::uint8_t Id, std::int32_t Delta, std::uint64_t Weight) const {
    Th.Moved.resize(N);
    Moved(Cols.data() + (G - 1) * N, Id, Delta, 0, 0, Th.S.data(), Th.Moved.data());
    Leaf(Th, Weight, Th.Moved.data());
  }

  // One outcome (or sample) of weight Weight: first place and every entry's rank.
  void Leaf(Thread& Th, std::uint64_t Weight) const { Leaf(Th, Weight, Th.S.data()); }
  void Leaf(Thread& Th, std::uint64_t Weight, const std::int32_t* S) const {
    Th.Top.clear();
    if (!Ranks(Th, S)) {
      std::int32_t Top = Impossible;
      for (std::uint32_t X : Cn.List) Top = std::max(Top, S[X]);
      for (std::uint32_t X : Cn.List)
        if (S[X] == Top) Th.Top.push_back(X);
    }
    Credit(Th, Weight);
  }

  // The leaders in Th.Top share the outcome's weight.
  void Credit(Thread& Th, std::uint64_t Weight) const {
    if (Split) {
      // Equal points at the top: the guess closest to the final total wins the split.
      std::optional<std::int64_t> Closest;
      for (std::uint32_t X : Th.Top)
        if (Guess[X]) {
          const std::int64_t D = std::llabs(*Guess[X] - *Req.FinalTotal);
          if (!Closest || D < *Closest) Closest = D;
        }
      if (Closest) {
        std::vector<std::uint32_t> Kept;
        for (std::uint32_t X : Th.Top)
          if (Guess[X] && std::llabs(*Guess[X] - *Req.FinalTotal) == *Closest) Kept.push_back(X);
        Th.Top = Kept;
      }
    }
    int Sides[GameCount];
    SwingSides(P, Req.SwingGames, Th.W, Sides);
    Th.Sums.Outcome(Weight, Sides);
    const std::uint64_t K = Th.Top.size();
    Uint128 Part, PartSq;
    Parts(Weight, K, Part, PartSq);
    for (std::uint32_t X : Th.Top)
      Th.Sums.Lead(Th.Sums.SlotFor(static_cast<std::size_t>(ContenderOf[X])), K, Weight, Part, PartSq, Sides);
  }

  // Every entry's rank: 1 + the entries with more points. With the histogram the entries
  // of rank 1 are the leaders (an entry that is not a contender always has one above it),
  // kept in Th.Top, and true is returned.
  bool Ranks(Thread& Th, const std::int32_t* S) const {
    if (Histogram) {
      // Locals, since a store through H could otherwise be taken to change N or Low. Four
      // histograms side by side for a large pool, so that entries of equal points do not
      // wait on each other's count.
      const std::uint32_t Count = N;
      const std::int32_t Base = Low;
      const std::size_t Values = static_cast<std::size_t>(High - Low) + 2;
      const std::size_t Ways = Wide ? 4 : 1;
      std::uint32_t* H = Th.Hist.data();
      std::fill(Th.Hist.begin(), Th.Hist.end(), 0);
      std::uint32_t X = 0;
      if (Ways == 4) {
        std::uint32_t *H1 = H + Values, *H2 = H1 + Values, *H3 = H2 + Values;
        for (; X + 4 <= Count; X += 4) {
          ++H[S[X] - Base];
          ++H1[S[X + 1] - Base];
          ++H2[S[X + 2] - Base];
          ++H3[S[X + 3] - Base];
        }
        for (std::size_t V = 0; V < Values; ++V) H[V] += H1[V] + H2[V] + H3[V];
      }
      for (; X < Count; ++X) ++H[S[X] - Base];
      std::uint32_t Above = 0;
      for (std::size_t V = Values; V-- > 0;) {
        const std::uint32_t Here = H[V];
        H[V] = Above + 1;
        Above += Here;
      }
      std::uint32_t* B = Th.Best.data();
      std::uint32_t* Wo = Th.Worst.data();
      for (X = 0; X < Count; ++X) {
        const std::uint32_t R = H[S[X] - Base];
        B[X] = std::min(B[X], R);
        Wo[X] = std::max(Wo[X], R);
        if (R == 1 && ContenderOf[X] >= 0) Th.Top.push_back(X);
      }
      return true;
    }
    {
      std::vector<std::int32_t> Sorted(S, S + N);
      std::sort(Sorted.begin(), Sorted.end(), std::greater<>());
      for (std::uint32_t X = 0; X < N; ++X) {
        const auto R = static_cast<std::uint32_t>(
            std::lower_bound(Sorted.begin(), Sorted.end(), S[X], std::greater<>()) - Sorted.begin() + 1);
        Th.Best[X] = std::min(Th.Best[X], R);
        Th.Worst[X] = std::max(Th.Worst[X], R);
      }
    }
    return false;
  }

  // Both leaves below the last open game, whose teams are Teams and whose weights are
  // Weights, in one pass over the totals above them: each entry's total and rank in either.
  void LastPair(Thread& Th, int Game, const int Teams[2], std::int32_t Delta, const std::uint64_t Weights[2]) const {
    const std::uint8_t* C = Cols.data() + (G - 1) * N;
    const std::uint8_t Id0 = P.T.NameId[Teams[0]], Id1 = P.T.NameId[Teams[1]];
    const std::int32_t* S = Th.S.data();
    const std::uint32_t Count = N;
    const std::int32_t Base = Low;
    const std::size_t Values = static_cast<std::size_t>(High - Low) + 2;
    std::uint32_t *H0 = Th.Hist.data(), *H1 = H0 + Values, *E0 = H1 + Values, *E1 = E0 + Values;
    std::fill(Th.Hist.begin(), Th.Hist.end(), 0);
    auto At = [&](std::uint32_t X, std::uint8_t Id) { return S[X] - Base + (Delta & -static_cast<std::int32_t>(C[X] == Id)); };
    std::uint32_t X = 0;
    if (Wide)
      for (; X + 2 <= Count; X += 2) {
        ++H0[At(X, Id0)];
        ++H1[At(X, Id1)];
        ++E0[At(X + 1, Id0)];
        ++E1[At(X + 1, Id1)];
      }
    for (; X < Count; ++X) {
      ++H0[At(X, Id0)];
      ++H1[At(X, Id1)];
    }
    std::uint32_t Above0 = 0, Above1 = 0;
    for (std::size_t V = Values; V-- > 0;) {
      const std::uint32_t Here0 = H0[V] + E0[V], Here1 = H1[V] + E1[V];
      H0[V] = Above0 + 1;
      H1[V] = Above1 + 1;
      Above0 += Here0;
      Above1 += Here1;
    }
    std::uint32_t* B = Th.Best.data();
    std::uint32_t* Wo = Th.Worst.data();
    Th.Top.clear();
    Th.OtherTop.clear();
    for (X = 0; X < Count; ++X) {
      const std::uint32_t R0 = H0[At(X, Id0)], R1 = H1[At(X, Id1)];
      const std::uint32_t Lo = R0 < R1 ? R0 : R1, Hi = R0 < R1 ? R1 : R0;
      const std::uint32_t OldB = B[X], OldW = Wo[X];
      B[X] = Lo < OldB ? Lo : OldB;
      Wo[X] = Hi > OldW ? Hi : OldW;
      if (Lo == 1) Leaders(Th, X, R0, R1);
    }
    Th.W[Game] = Teams[0];
    Credit(Th, Weights[0]);
    Th.Top.swap(Th.OtherTop);
    Th.W[Game] = Teams[1];
    Credit(Th, Weights[1]);
  }

  // Out of line, so that the rank pass keeps its values in registers.
  __attribute__((noinline)) void Leaders(Thread& Th, std::uint32_t X, std::uint32_t R0, std::uint32_t R1) const {
    if (ContenderOf[X] < 0) return;
    if (R0 == 1) Th.Top.push_back(X);
    if (R1 == 1) Th.OtherTop.push_back(X);
  }

  // Every outcome under the node at depth J whose indices start at First.
  void Walk(Thread& Th, std::size_t J, std::uint64_t First, std::uint64_t Weight, std::uint64_t Lo, std::uint64_t Hi) const {
    const Uint128 Size = static_cast<Uint128>(1) << (G - J);
    if (First >= Hi || First + Size <= Lo) return;
    if (J == G) {
      Leaf(Th, Weight);
      return;
    }
    const int Game = P.T.Open[J];
    const int Sides[2] = {P.T.Side(Game, 0, Th.W), P.T.Side(Game, 1, Th.W)};
    const std::int32_t W = P.T.Weight(Game);
    const std::uint64_t HalfSize = static_cast<std::uint64_t>(Size / 2);
    if (J + 1 == G && Histogram && First >= Lo && First + 2 <= Hi) {
      std::uint64_t Weights[2] = {1, 1};
      if (!Req.Ratings.empty())
        for (int Side = 0; Side < 2; ++Side) Weights[Side] = Times(Weight, Prob[Sides[Side]][Sides[1 - Side]]);
      LastPair(Th, Game, Sides, W, Weights);
      Th.W[Game] = NoTeam;
      return;
    }
    int Held = -1;  // the side whose points S holds
    for (int Side = 0; Side < 2; ++Side) {
      const std::uint64_t Child = First + static_cast<std::uint64_t>(Side) * HalfSize;
      if (Child >= Hi || Child + static_cast<Uint128>(HalfSize) <= Lo) continue;
      const int Team = Sides[Side];
      Th.W[Game] = Team;
      std::uint64_t Next = 1;
      if (!Req.Ratings.empty()) Next = Times(Weight, Prob[Team][Sides[1 - Side]]);
      if (J + 1 == G && W != 0) {
        LastLeaf(Th, P.T.NameId[Team], W, Next);
        continue;
      }
      // From one side to the other in one pass rather than taking back and adding.
      if (Held >= 0 && W != 0) Swap(Th, J, P.T.NameId[Sides[Held]], P.T.NameId[Team], W);
      else Add(Th, J, P.T.NameId[Team], W);
      Held = Side;
      Walk(Th, J + 1, Child, Next, Lo, Hi);
    }
    if (Held >= 0) Add(Th, J, P.T.NameId[Sides[Held]], -W);
    Th.W[Game] = NoTeam;
  }

  // Sample I's winners, game by game from the seed and I alone, so that a sample is the
  // same whichever thread draws it; Ids gets the winners' name ids.
  void Draw(std::uint64_t I, Outcome& W, std::uint8_t* Ids) const {
    W = P.T.Winner;
    const std::uint64_t Key = Mix(Req.Seed ^ Mix(I));
    for (std::size_t J = 0; J < G; ++J) {
      const int Game = P.T.Open[J];
      const int A = P.T.Side(Game, 0, W), B = P.T.Side(Game, 1, W);
      const std::uint64_t U = Mix(Key + J * 0xD1B54A32D192ED03ull) >> 2;
      const int Team = U < Prob[A][B] ? A : B;
      W[Game] = Team;
      Ids[J] = P.T.NameId[Team];
    }
  }

  void Sample(Thread& Th, std::uint64_t I) const {
    std::copy(P.Entries.Base.begin(), P.Entries.Base.end(), Th.S.begin());
    std::uint8_t Ids[GameCount];
    Draw(I, Th.W, Ids);
    for (std::size_t J = 0; J < G; ++J) Add(Th, J, Ids[J], P.T.Weight(P.T.Open[J]));
    Leaf(Th, 1);
  }

  // The totals less Low of entries From to From + Count under the winners Ids.
  void BlockTotals(const std::uint8_t* Ids, std::uint32_t From, std::uint32_t Count, std::uint16_t* Out) const {
    Kernels().ScoreColumns(Cols.data() + From, N, G, Ids, Weight16.data(), Base16.data() + From, Count, Out);
  }
  void BlockTotals(const std::uint8_t* Ids, std::uint32_t From, std::uint32_t Count, std::uint8_t* Out) const {
    Kernels().ScoreColumns8(Cols.data() + From, N, G, Ids, Weight8.data(), Base8.data() + From, Count, Out);
  }

  // Samples From to To (at most BatchSamples()), each credited as Sample would.
  void SampleBatch(Thread& Th, std::uint64_t From, std::uint64_t To) const {
    if (Base8.empty())
      SampleBatch<std::uint16_t>(Th, From, To);
    else
      SampleBatch<std::uint8_t>(Th, From, To);
  }
  template <typename Lane>
  void SampleBatch(Thread& Th, std::uint64_t From, std::uint64_t To) const {
    const std::size_t M = static_cast<std::size_t>(To - From);
    const std::size_t Values = static_cast<std::size_t>(High - Low) + 2;
    Th.Drawn.resize(M);
    Th.Ids.resize(M * G + 1);
    Th.Ranks.assign(M * Values, 0);
    Th.Tops.resize(M);
    Th.Block.resize(M * BlockStride);
    for (std::size_t I = 0; I < M; ++I) Draw(From + I, Th.Drawn[I], Th.Ids.data() + I * G);
    Lane* Tot = reinterpret_cast<Lane*>(Th.Block.data());
    for (std::uint32_t B = 0; B < N; B += BlockEntries) {
      const std::uint32_t Count = std::min<std::uint32_t>(BlockEntries, N - B);
      for (std::size_t I = 0; I < M; ++I) {
        BlockTotals(Th.Ids.data() + I * G, B, Count, Tot);
        std::uint32_t* H = Th.Ranks.data() + I * Values;
        for (std::uint32_t X = 0; X < Count; ++X) ++H[Tot[X]];
      }
    }
    for (std::size_t I = 0; I < M; ++I) {
      std::uint32_t* H = Th.Ranks.data() + I * Values;
      std::uint32_t Above = 0;
      for (std::size_t V = Values; V-- > 0;) {
        const std::uint32_t Here = H[V];
        H[V] = Above + 1;
        Above += Here;
      }
    }
    // The second pass holds the block's totals in every sample of the batch, and takes an
    // entry through all of them at once.
    const std::uint32_t* Ranks[32];
    for (std::size_t I = 0; I < M; ++I) Ranks[I] = Th.Ranks.data() + I * Values;
    for (std::uint32_t B = 0; B < N; B += BlockEntries) {
      const std::uint32_t Count = std::min<std::uint32_t>(BlockEntries, N - B);
      for (std::size_t I = 0; I < M; ++I) BlockTotals(Th.Ids.data() + I * G, B, Count, Tot + I * BlockStride);
      const Lane* Totals = Tot;
      for (std::uint32_t X = 0; X < Count; ++X) {
        std::uint32_t Lo = UINT32_MAX, Hi = 0;
        for (std::size_t I = 0; I < M; ++I) {
          const std::uint32_t R = Ranks[I][Totals[I * BlockStride + X]];
          Lo = std::min(Lo, R);
          Hi = std::max(Hi, R);
          if (R == 1 && ContenderOf[B + X] >= 0) Th.Tops[I].push_back(B + X);
        }
        Lower(SharedBest[B + X], Lo);
        Raise(SharedWorst[B + X], Hi);
      }
    }
    for (std::size_t I = 0; I < M; ++I) {
      Th.Top.swap(Th.Tops[I]);
      Th.Tops[I].clear();
      Th.W = Th.Drawn[I];
      Credit(Th, 1);
    }
  }
};

}  // namespace

void Enumerate(const Pool& P, const EnumerationRequest& R, OutlookResult& Out) {
  // The tiebreak split of a finished pool needs the entries one by one.
  if (R.Exact && !(R.FinalTotal && P.T.Open.empty()) && EnumerateByClass(P, R, Out)) return;
  Walker Wk(P, R);
  if (R.RowsRead) R.RowsRead();  // the walk reads the picks by game from here on
  const unsigned Threads = ThreadCount(R.Threads);
  const std::size_t G = Wk.G;
  std::size_t Tasks;
  std::size_t Depth = 0;
  if (R.Exact) {
    while (Depth < G && Depth < 12 && (std::size_t{1} << Depth) < Threads * 16) ++Depth;
    Tasks = std::size_t{1} << Depth;
  } else {
    Tasks = static_cast<std::size_t>(std::min<std::uint64_t>(R.Samples, Threads * 16ull));
  }
  std::vector<Walker::Thread> Parts(std::min<std::size_t>(Threads, std::max<std::size_t>(Tasks, 1)));
  for (auto& Th : Parts) Wk.Start(Th);
  std::atomic<std::size_t> Next{0};
  auto Run = [&](Walker::Thread& Th) {
    for (std::size_t T; (T = Next.fetch_add(1)) < Tasks;) {
      if (R.Exact) {
        // Replay the choices of the task's prefix, then walk below it.
        Th.S = P.Entries.Base;
        Th.W = P.T.Winner;
        std::uint64_t Weight = R.Ratings.empty() ? 1 : One;
        for (std::size_t J = 0; J < Depth; ++J) {
          const int Game = P.T.Open[J];
          const int Side = static_cast<int>(T >> (Depth - 1 - J) & 1);
          const int Team = P.T.Side(Game, Side, Th.W), Other = P.T.Side(Game, 1 - Side, Th.W);
          Th.W[Game] = Team;
          Wk.Add(Th, J, P.T.NameId[Team], P.T.Weight(Game));
          if (!R.Ratings.empty()) Weight = Times(Weight, Wk.Prob[Team][Other]);
        }
        Wk.Walk(Th, Depth, static_cast<std::uint64_t>(T) << (G - Depth), Weight, R.RangeFirst, R.RangeEnd);
      } else {
        const std::uint64_t From = R.Samples * T / Tasks, To = R.Samples * (T + 1) / Tasks;
        if (const std::size_t Batch = Wk.Batch)
          for (std::uint64_t I = From; I < To; I += Batch) Wk.SampleBatch(Th, I, std::min<std::uint64_t>(I + Batch, To));
        else
          for (std::uint64_t I = From; I < To; ++I) Wk.Sample(Th, I);
      }
    }
  };
  std::vector<std::thread> Pool_;
  for (std::size_t I = 1; I < Parts.size(); ++I) Pool_.emplace_back(Run, std::ref(Parts[I]));
  Run(Parts[0]);
  for (auto& Th : Pool_) Th.join();

  const std::uint32_t N = P.Entries.Count;
  LetGo(Wk.Cols);  // before the sums of every entry are made
  if (R.Exact) Out.MaxPossible = std::move(Wk.Cn.Max);
  Out.Best.resize(N);
  Out.Worst.resize(N);
  std::vector<const FirstPlaceSums*> Sums;
  for (const auto& Th : Parts) Sums.push_back(&Th.Sums);
  MergeFirstPlace(P, R, Wk.Cn.List, Sums, Out);
  for (std::uint32_t X = 0; X < N; ++X) {
    std::uint32_t Best = UINT32_MAX, Worst = 0;
    if (Wk.Batch) {
      Best = Wk.SharedBest[X].load(std::memory_order_relaxed);
      Worst = Wk.SharedWorst[X].load(std::memory_order_relaxed);
    } else {
      for (const auto& Th : Parts) {
        Best = std::min(Best, Th.Best[X]);
        Worst = std::max(Worst, Th.Worst[X]);
      }
    }
    Out.Best[X] = Best;
    Out.Worst[X] = Worst;
  }
}

void ApplyMaxPossible(std::vector<OutlookEntry>& Entries, std::vector<std::int32_t>&& Max) {
  for (std::size_t X = 0; X < Entries.size(); ++X) Entries[X].MaxPossible = Max[X];
  LetGo(Max);
}

void FillMaxPossible(const Pool& P, std::vector<OutlookEntry>& Entries, unsigned Threads) {
  EveryEntryBest(P, ThreadCount(Threads),
                 [&](std::size_t X, std::int32_t Most, std::int32_t) { Entries[X].MaxPossible = Most + P.Entries.Base[X]; });
}

namespace {

double Fraction(Uint128 Part, Uint128 Whole) {
  if (Whole == 0) return 0;
  return static_cast<double>(static_cast<long double>(Part) / static_cast<long double>(Whole));
}

std::array<double, 2> Wilson(double P, double N) {
  const double Z = 1.959963984540054, Z2 = Z * Z;
  const double Centre = (P + Z2 / (2 * N)) / (1 + Z2 / N);
  const double Half = Z * std::sqrt(P * (1 - P) / N + Z2 / (4 * N * N)) / (1 + Z2 / N);
  return {std::max(0.0, Centre - Half), std::min(1.0, Centre + Half)};
}

}  // namespace

std::vector<EntryStatus> FinishChances(const Pool& P, OutlookResult& Out, bool Sampled) {
  Out.HasChances = true;
  std::vector<EntryStatus> Statuses;
  if (Sampled) return Statuses;
  Statuses.assign(P.Entries.Count, EntryStatus::Out);
  for (std::size_t L = 0; L < Out.Counts.Entry.size(); ++L) {
    const EntryCounts& C = Out.Counts.Sums[L];
    Statuses[Out.Counts.Entry[L]] = C.WinsCount ? EntryStatus::Alive : C.TiesCount ? EntryStatus::TieOnly : EntryStatus::Out;
  }
  return Statuses;
}

double ShareFraction(Uint128 Part, Uint128 Whole) {
  const long double Scale = std::ldexp(1.0L, 64);
  return Whole ? static_cast<double>(static_cast<long double>(Part) / Scale / static_cast<long double>(Whole)) : 0;
}

EntryChances ChancesOf(const OutlookResult& R, std::uint32_t X) {
  const EntryCounts& C = R.Counts.Of(X);
  EntryChances Ch;
  Ch.Wins = Fraction(C.WinsWeight, R.TotalWeight);
  Ch.Ties = Fraction(C.TiesWeight, R.TotalWeight);
  Ch.Share = ShareFraction(C.Share, R.TotalWeight);
  Ch.BestFinish = R.Best[X] == UINT32_MAX ? 0 : R.Best[X];
  Ch.WorstFinish = R.Worst[X];
  return Ch;
}

ChanceIntervals IntervalsOf(const OutlookResult& R, std::uint32_t X) {
  const EntryCounts& C = R.Counts.Of(X);
  const Uint128 Total = R.TotalWeight;
  const double N = static_cast<double>(Total);
  const double Share = ShareFraction(C.Share, Total);
  ChanceIntervals I;
  I.Wins = Wilson(Fraction(C.WinsWeight, Total), N);
  const double MeanSq = ShareFraction(C.ShareSq, Total);
  const double Var = std::max(0.0, MeanSq - Share * Share);
  const double Half = 1.959963984540054 * std::sqrt(Var / N);
  I.Share = {std::max(0.0, Share - Half), std::min(1.0, Share + Half)};
  return I;
}

void ApplyStatuses(std::vector<OutlookEntry>& Entries, const std::vector<EntryStatus>& Statuses) {
  for (std::size_t X = 0; X < Statuses.size(); ++X) Entries[X].Status = Statuses[X];
}
