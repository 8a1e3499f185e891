// The engine: tree searches for max possible and status, and the walk over outcomes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "core/pool_state.h"
#include "outlook/outlook.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t Impossible = INT32_MIN / 2;

// Where each game's pick sits in an entry's row (-1: the game is decided).
struct Columns {
  std::array<int, GameCount> Of;
  explicit Columns(const Tournament& T) {
    Of.fill(-1);
    for (std::size_t J = 0; J < T.Open.size(); ++J) Of[T.Open[J]] = static_cast<int>(J);
  }
};

// Best (or worst) total gain over the outcomes that agree with Fixed, for the gain
// WA*[A picked the winner] - WB*[B picked the winner] in every open game; B may be null.
// With Witness, also one outcome that reaches it, and whether it is the only one.
struct TreeSearch {
  const Tournament& T;
  Columns Cols;
  explicit TreeSearch(const Tournament& Tour) : T(Tour), Cols(Tour) {}

  template <bool Max>
  std::int32_t Best(const Outcome& Fixed, const std::uint8_t* A, const std::uint8_t* B, Outcome* Witness = nullptr,
                    bool* Unique = nullptr) const {
    std::int32_t Val[7][64];
    for (int S = 0; S < 64; ++S) Val[0][S] = 0;
    auto Better = [](std::int32_t X, std::int32_t Y) { return Max ? X > Y : X < Y; };
    for (int R = 1; R <= 6; ++R) {
      const int Size = 1 << R, Half = Size / 2;
      for (int Base = 0, I = 1; Base < 64; Base += Size, ++I) {
        const int K = GameIndex(R, I);
        const int Col = Cols.Of[K];
        const std::int32_t W = T.Weight(K);
        std::int32_t HalfBest[2] = {Impossible, Impossible};
        for (int H = 0; H < 2; ++H)
          for (int S = Base + H * Half; S < Base + (H + 1) * Half; ++S)
            if (Val[R - 1][S] != Impossible && (HalfBest[H] == Impossible || Better(Val[R - 1][S], HalfBest[H])))
              HalfBest[H] = Val[R - 1][S];
        for (int S = Base; S < Base + Size; ++S) {
          const int H = S >= Base + Half;
          const std::int32_t Other = HalfBest[1 - H];
          if (Val[R - 1][S] == Impossible || Other == Impossible || (Fixed[K] != NoTeam && Fixed[K] != S)) {
            Val[R][S] = Impossible;
            continue;
          }
          std::int32_t Gain = 0;
          if (Col >= 0) {
            const std::uint8_t Id = T.NameId[S];
            Gain = (A && A[Col] == Id ? W : 0) - (B && B[Col] == Id ? W : 0);
          }
          Val[R][S] = Val[R - 1][S] + Other + Gain;
        }
      }
    }
    auto Pick = [&](int R, int From, int To, bool& Tie) {
      int Chosen = NoTeam;
      for (int S = From; S < To; ++S) {
        if (Val[R][S] == Impossible) continue;
        if (Chosen == NoTeam || Better(Val[R][S], Val[R][Chosen])) Chosen = S;
        else if (Val[R][S] == Val[R][Chosen]) Tie = true;
      }
      return Chosen;
    };
    bool Tie = false;
    const int Champion = Pick(6, 0, 64, Tie);
    if (Champion == NoTeam) return Impossible;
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
          O[GameIndex(R - 1, 2 * I - H)] = Pick(R - 1, From, From + Half, Tie);
        }
      if (Unique) *Unique = !Tie;
    }
    return Val[6][Champion];
  }
};

std::int32_t ScoreRow(const Tournament& T, std::int32_t Base, const std::uint8_t* Row, const Outcome& W) {
  std::int32_t S = Base;
  for (std::size_t J = 0; J < T.Open.size(); ++J) {
    const int K = T.Open[J];
    if (Row[J] == T.NameId[W[K]]) S += T.Weight(K);
  }
  return S;
}

unsigned ThreadCount(unsigned Asked) {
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

// Entries with the same total so far and the same picks in every open game always score
// alike; the searches work on one of each kind.
struct Kinds {
  std::vector<std::uint32_t> Of;     // entry -> kind
  std::vector<std::uint32_t> First;  // kind -> its first entry
  std::vector<std::uint32_t> Size;   // kind -> entries of that kind
  explicit Kinds(const EntryTable& E) : Of(E.Count) {
    struct Key {
      const EntryTable* E;
      std::size_t operator()(std::uint32_t X) const {
        std::uint64_t H = 1469598103934665603ull ^ static_cast<std::uint32_t>(E->Base[X]);
        const std::uint8_t* R = E->Row(X);
        for (std::size_t J = 0; J < E->Width; ++J) H = (H ^ R[J]) * 1099511628211ull;
        return static_cast<std::size_t>(H);
      }
      bool operator()(std::uint32_t X, std::uint32_t Y) const {
        return E->Base[X] == E->Base[Y] && std::equal(E->Row(X), E->Row(X) + E->Width, E->Row(Y));
      }
    };
    Key K{&E};
    std::unordered_map<std::uint32_t, std::uint32_t, Key, Key> Seen(E.Count * 2 + 1, K, K);
    for (std::uint32_t X = 0; X < E.Count; ++X) {
      auto [It, New] = Seen.emplace(X, static_cast<std::uint32_t>(First.size()));
      if (New) {
        First.push_back(X);
        Size.push_back(0);
      }
      Of[X] = It->second;
      ++Size[It->second];
    }
  }
};

enum class Answer { Yes, No, Late };

// Whether entry E can finish first (alone when Alone, else at least shared) in an outcome
// that agrees with Fixed, against the kinds in Rivals. A branch and bound over the games in
// bracket order, bounded by the pairwise tree searches.
struct StatusSearch {
  const Pool& P;
  const TreeSearch& Tree;
  Clock::time_point Deadline;
  std::uint64_t Nodes = 0;

  // Whether a later game already decided names a team of game K's part of the bracket.
  static bool Forced(int K, const Outcome& Fixed) {
    const int R = RoundOfGame(K), Size = 1 << R, From = (GameInRound(K) - 1) * Size;
    for (int Up = R + 1, I = (GameInRound(K) + 1) / 2; Up <= 6; ++Up, I = (I + 1) / 2) {
      const int W = Fixed[GameIndex(Up, I)];
      if (W != NoTeam && W >= From && W < From + Size) return true;
    }
    return false;
  }

  Answer Run(std::uint32_t E, bool Alone, Outcome& Fixed, const std::vector<std::uint32_t>& Rivals, Outcome& Found) {
    if ((++Nodes & 63) == 0 && Clock::now() > Deadline) return Answer::Late;
    const EntryTable& En = P.Entries;
    const std::uint8_t* RowE = En.Row(E);
    Outcome Best = Fixed;
    const std::int32_t MaxE = Tree.Best<true>(Fixed, RowE, nullptr, &Best) + En.Base[E];
    std::vector<std::uint32_t> Left;
    for (std::uint32_t O : Rivals) {
      const std::int32_t Gap = En.Base[E] - En.Base[O];
      const std::int32_t MostAhead = Tree.Best<true>(Fixed, RowE, En.Row(O)) + Gap;
      if (Alone ? MostAhead <= 0 : MostAhead < 0) return Answer::No;
      const std::int32_t LeastAhead = Tree.Best<false>(Fixed, RowE, En.Row(O)) + Gap;
      if (Alone ? LeastAhead > 0 : LeastAhead >= 0) continue;  // never in E's way here
      Left.push_back(O);
    }
    bool Beaten = false;
    for (std::uint32_t O : Left) {
      const std::int32_t S = ScoreRow(P.T, En.Base[O], En.Row(O), Best);
      if (Alone ? S >= MaxE : S > MaxE) {
        Beaten = true;
        break;
      }
    }
    if (!Beaten) {
      Found = Best;
      return Answer::Yes;
    }
    // Branch on the weightiest game still free, the final first: its winner settles the
    // most points, and the tree searches follow any pattern of decided games.
    int Game = NoTeam;
    for (auto It = P.T.Open.rbegin(); It != P.T.Open.rend() && Game == NoTeam; ++It)
      if (Fixed[*It] == NoTeam && !Forced(*It, Fixed)) Game = *It;
    if (Game == NoTeam) return Answer::No;  // the outcome is decided and E not first
    std::vector<int> Winners{Best[Game]};
    for (int S = 0; S < 64; ++S)
      if ((P.T.CanWin[Game] >> S & 1) && S != Best[Game]) Winners.push_back(S);
    bool Late = false;
    for (int Winner : Winners) {
      Fixed[Game] = Winner;
      const Answer A = Run(E, Alone, Fixed, Left, Found);
      Fixed[Game] = NoTeam;
      if (A == Answer::Yes) return A;
      if (A == Answer::Late) Late = true;
      if (Late && Clock::now() > Deadline) return Answer::Late;
    }
    return Late ? Answer::Late : Answer::No;
  }
};

struct StatusContext {
  const Pool& P;
  TreeSearch Tree;
  Kinds K;
  std::vector<std::int32_t> Max, Min;  // by kind
  std::vector<Outcome> BestOutcome;    // by kind
  std::vector<char> UniqueBest;
  std::vector<std::uint32_t> ByMax;    // kinds, max possible high to low
  std::vector<std::uint32_t> Ambiguous;  // the same, of the kinds with several best outcomes
  // The two highest least totals among entries, with the kind of the highest.
  std::int32_t TopMin = Impossible, SecondMin = Impossible;
  std::uint32_t TopMinKind = 0;
  std::unordered_multimap<std::uint64_t, std::uint32_t> ByBest;  // unique best outcomes

  StatusContext(const Pool& Pl, unsigned Threads) : P(Pl), Tree(Pl.T), K(Pl.Entries) {
    const std::size_t N = K.First.size();
    Max.resize(N);
    Min.resize(N);
    BestOutcome.resize(N);
    UniqueBest.resize(N);
    Parallel((N + 255) / 256, Threads, [&](std::size_t Chunk) {
      for (std::size_t I = Chunk * 256; I < std::min(N, Chunk * 256 + 256); ++I) {
        const std::uint32_t E = K.First[I];
        Outcome W = P.T.Winner;
        bool Unique = false;
        Max[I] = Tree.Best<true>(P.T.Winner, P.Entries.Row(E), nullptr, &W, &Unique) + P.Entries.Base[E];
        Min[I] = Tree.Best<false>(P.T.Winner, P.Entries.Row(E), nullptr) + P.Entries.Base[E];
        BestOutcome[I] = W;
        UniqueBest[I] = Unique;
      }
    });
    for (std::uint32_t I = 0; I < N; ++I) {
      for (std::uint32_t Copy = 0; Copy < std::min<std::uint32_t>(K.Size[I], 2); ++Copy) {
        if (Min[I] > TopMin) {
          SecondMin = TopMin;
          TopMin = Min[I];
          TopMinKind = I;
        } else if (Min[I] > SecondMin) {
          SecondMin = Min[I];
        }
      }
    }
    ByMax.resize(N);
    std::iota(ByMax.begin(), ByMax.end(), 0u);
    std::stable_sort(ByMax.begin(), ByMax.end(), [&](std::uint32_t A, std::uint32_t B) { return Max[A] > Max[B]; });
    for (std::uint32_t I = 0; I < N; ++I)
      if (UniqueBest[I]) ByBest.emplace(HashOf(I), I);
    for (std::uint32_t O : ByMax)
      if (!UniqueBest[O]) Ambiguous.push_back(O);
  }
  std::uint64_t HashOf(std::uint32_t Kind) const {
    std::uint64_t H = static_cast<std::uint32_t>(Max[Kind]);
    for (int G : P.T.Open) H = (H ^ static_cast<std::uint64_t>(BestOutcome[Kind][G])) * 1099511628211ull;
    return H;
  }
  // The highest least total of the entries other than one of kind I.
  std::int32_t OthersMin(std::uint32_t I) const { return I == TopMinKind ? SecondMin : TopMin; }

  // Whether kind I's own best outcome has it first: against every kind that could reach
  // its total there.
  bool OwnBestWins(std::uint32_t I, bool Alone) const {
    const std::int32_t M = Max[I];
    const EntryTable& E = P.Entries;
    auto Beats = [&](std::uint32_t O) {
      return O != I && ScoreRow(P.T, E.Base[K.First[O]], E.Row(K.First[O]), BestOutcome[I]) >= M + (Alone ? 0 : 1);
    };
    for (std::uint32_t O : ByMax) {
      if (Max[O] <= M) break;
      if (Beats(O)) return false;
    }
    // Of the kinds that reach M, only those with more than one best outcome need scoring;
    // the others reach it only in their own best outcome, looked up below.
    if (Alone) {
      auto From = std::lower_bound(Ambiguous.begin(), Ambiguous.end(), M,
                                   [&](std::uint32_t O, std::int32_t V) { return Max[O] > V; });
      for (auto It = From; It != Ambiguous.end() && Max[*It] == M; ++It)
        if (Beats(*It)) return false;
    }
    if (!Alone) return true;
    auto [From, To] = ByBest.equal_range(HashOf(I));
    for (auto It = From; It != To; ++It) {
      const std::uint32_t O = It->second;
      if (O == I || Max[O] != M) continue;
      bool Same = true;
      for (int G : P.T.Open) Same = Same && BestOutcome[O][G] == BestOutcome[I][G];
      if (Same) return false;
    }
    return true;
  }

  std::vector<std::uint32_t> RivalsOf(std::uint32_t I, bool Alone) const {
    std::vector<std::uint32_t> R;
    for (std::uint32_t O : ByMax) {
      if (Alone ? Max[O] < Min[I] : Max[O] <= Min[I]) break;
      if (O != I) R.push_back(K.First[O]);
    }
    return R;
  }

  // Decides one kind; Witness gets the outcome when one is found.
  EntryStatus Decide(std::uint32_t I, Clock::time_point Deadline, PathAnswer* Path) {
    const std::int32_t Others = OthersMin(I);
    if (Others > Max[I]) return EntryStatus::Out;
    const bool MayBeAlone = K.Size[I] == 1 && Others < Max[I];
    bool Late = false;
    for (int Pass = MayBeAlone ? 0 : 1; Pass < 2; ++Pass) {
      const bool Alone = Pass == 0;
      Outcome Found = BestOutcome[I];
      Answer A;
      if (OwnBestWins(I, Alone)) {
        A = Answer::Yes;
      } else {
        StatusSearch S{P, Tree, Deadline};
        Outcome Fixed = P.T.Winner;
        A = S.Run(K.First[I], Alone, Fixed, RivalsOf(I, Alone), Found);
      }
      if (A == Answer::Yes) {
        if (Path) {
          Path->Found = true;
          Path->Alone = Alone;
          Path->Winners = Found;
        }
        return Alone ? EntryStatus::Alive : (Late ? EntryStatus::Unknown : EntryStatus::TieOnly);
      }
      if (A == Answer::Late) Late = true;
    }
    if (Path) Path->TimedOut = Late;
    return Late ? EntryStatus::Unknown : EntryStatus::Out;
  }
};

Clock::time_point DeadlineAfter(double Seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds));
}

}  // namespace

std::int64_t MaxPossible(const Pool& P, std::uint32_t E) {
  TreeSearch Tree(P.T);
  return Tree.Best<true>(P.T.Winner, P.Entries.Row(E), nullptr) + P.Entries.Base[E];
}

std::int64_t MinPossible(const Pool& P, std::uint32_t E) {
  TreeSearch Tree(P.T);
  return Tree.Best<false>(P.T.Winner, P.Entries.Row(E), nullptr) + P.Entries.Base[E];
}

std::vector<OutlookEntry> BasicEntries(const Pool& P) {
  const EntryTable& E = P.Entries;
  std::vector<OutlookEntry> Out(E.Count);
  std::vector<std::uint32_t> Order(E.Count);
  std::iota(Order.begin(), Order.end(), 0u);
  std::stable_sort(Order.begin(), Order.end(), [&](std::uint32_t A, std::uint32_t B) { return E.Points[A] > E.Points[B]; });
  for (std::uint32_t I = 0; I < E.Count; ++I) {
    const std::uint32_t X = Order[I];
    Out[X].Rank = (I > 0 && E.Points[Order[I - 1]] == E.Points[X]) ? Out[Order[I - 1]].Rank : I + 1;
  }
  for (std::uint32_t X = 0; X < E.Count; ++X) {
    Out[X].Index = X + 1;
    Out[X].Name = E.Name(X);
    Out[X].Points = E.Points[X];
  }
  return Out;
}

void DecideStatus(const Pool& P, std::vector<OutlookEntry>& Entries, double BudgetSeconds, unsigned Threads,
                  const std::optional<std::int64_t>&) {
  if (Entries.empty()) return;
  StatusContext Ctx(P, ThreadCount(Threads));
  const auto Deadline = DeadlineAfter(BudgetSeconds);
  std::vector<EntryStatus> ByKind(Ctx.K.First.size());
  Parallel(ByKind.size(), ThreadCount(Threads), [&](std::size_t I) {
    ByKind[I] = Ctx.Decide(static_cast<std::uint32_t>(I), Deadline, nullptr);
  });
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X) {
    Entries[X].MaxPossible = Ctx.Max[Ctx.K.Of[X]];
    Entries[X].Status = ByKind[Ctx.K.Of[X]];
  }
}

PathAnswer FindPath(const Pool& P, std::uint32_t E, double BudgetSeconds, const std::optional<std::int64_t>&) {
  StatusContext Ctx(P, 1);
  PathAnswer A;
  Ctx.Decide(Ctx.K.Of[E], DeadlineAfter(BudgetSeconds), &A);
  return A;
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

constexpr std::uint64_t One = std::uint64_t{1} << 62;  // probability 1 in fixed point

std::uint64_t Mix(std::uint64_t X) {
  X += 0x9E3779B97F4A7C15ull;
  X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
  X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
  return X ^ (X >> 31);
}

std::uint64_t Times(std::uint64_t A, std::uint64_t B) {
  return static_cast<std::uint64_t>((static_cast<Uint128>(A) * B + (One >> 1)) >> 62);
}

struct Walker {
  const Pool& P;
  const EnumerationRequest& Req;
  const std::uint32_t N;
  const std::size_t G;
  std::vector<std::uint8_t> Cols;  // G rows of N picks
  std::vector<std::uint32_t> Contenders;
  std::vector<std::int32_t> ContenderOf;  // entry -> contender index or -1
  std::int32_t Low = 0, High = 0;         // every total lies in [Low, High]
  bool Histogram = true;
  std::uint64_t Prob[64][64];  // the first slot beats the second
  mutable std::vector<std::atomic<std::uint32_t>> Best, Worst;
  std::vector<std::optional<std::int64_t>> Guess;
  bool Split = false;

  Walker(const Pool& Pl, const EnumerationRequest& R)
      : P(Pl), Req(R), N(Pl.Entries.Count), G(Pl.T.Open.size()), Best(Pl.Entries.Count), Worst(Pl.Entries.Count) {
    const EntryTable& E = P.Entries;
    Cols.resize(G * N);
    for (std::uint32_t X = 0; X < N; ++X)
      for (std::size_t J = 0; J < G; ++J) Cols[J * N + X] = E.Row(X)[J];
    TreeSearch Tree(P.T);
    std::vector<std::int32_t> Max(N), Min(N);
    Parallel((N + 1023) / 1024, ThreadCount(R.Threads), [&](std::size_t C) {
      for (std::uint32_t X = static_cast<std::uint32_t>(C * 1024); X < std::min<std::size_t>(N, C * 1024 + 1024); ++X) {
        Max[X] = Tree.Best<true>(P.T.Winner, E.Row(X), nullptr) + E.Base[X];
        Min[X] = Tree.Best<false>(P.T.Winner, E.Row(X), nullptr) + E.Base[X];
      }
    });
    // An entry that some other entry always passes is never first.
    std::int32_t TopMin = Impossible, SecondMin = Impossible;
    for (std::uint32_t X = 0; X < N; ++X) {
      if (Min[X] > TopMin) SecondMin = TopMin, TopMin = Min[X];
      else if (Min[X] > SecondMin) SecondMin = Min[X];
    }
    ContenderOf.assign(N, -1);
    Low = N ? *std::min_element(Min.begin(), Min.end()) : 0;
    High = N ? *std::max_element(Max.begin(), Max.end()) : 0;
    for (std::uint32_t X = 0; X < N; ++X) {
      const std::int32_t Others = Min[X] == TopMin ? SecondMin : TopMin;
      if (Others <= Max[X]) {
        ContenderOf[X] = static_cast<std::int32_t>(Contenders.size());
        Contenders.push_back(X);
      }
      Best[X] = UINT32_MAX;
      Worst[X] = 0;
    }
    Histogram = static_cast<std::int64_t>(High) - Low < (1 << 20);
    for (int A = 0; A < 64; ++A)
      for (int B = 0; B < 64; ++B) {
        double Pa = 0.5;
        if (!R.Ratings.empty()) {
          const double Ra = R.Ratings[P.T.NameId[A]], Rb = R.Ratings[P.T.NameId[B]];
          Pa = 1.0 / (1.0 + std::pow(10.0, (Rb - Ra) / 400.0));
        }
        Prob[A][B] = static_cast<std::uint64_t>(std::llround(std::clamp(Pa, 0.0, 1.0) * static_cast<double>(One)));
      }
    if (R.FinalTotal && G == 0) {
      Split = true;
      for (std::uint32_t X = 0; X < N; ++X) Guess.push_back(TiebreakGuess(E.Name(X)));
    }
  }

  struct Thread {
    std::vector<std::int32_t> S;
    Outcome W;
    std::vector<EntryCounts> Counts;          // by contender
    std::vector<Uint128> SwingShare;          // contender, game, side
    std::vector<std::array<Uint128, 2>> SwingWeight;
    std::vector<std::uint32_t> Hist, Top;
    Uint128 Total = 0;
  };

  void Start(Thread& Th) const {
    Th.S = P.Entries.Base;
    Th.W = P.T.Winner;
    Th.Counts.assign(Contenders.size(), EntryCounts{});
    Th.SwingShare.assign(Contenders.size() * Req.SwingGames.size() * 2, 0);
    Th.SwingWeight.assign(Req.SwingGames.size(), {0, 0});
    if (Histogram) Th.Hist.assign(static_cast<std::size_t>(High - Low) + 2, 0);
  }

  void Add(Thread& Th, std::size_t J, std::uint8_t Id, std::int32_t Delta) const {
    if (Delta == 0) return;
    const std::uint8_t* C = Cols.data() + J * N;
    std::int32_t* S = Th.S.data();
    for (std::uint32_t X = 0; X < N; ++X) S[X] += Delta & -static_cast<std::int32_t>(C[X] == Id);
  }

  static void Lower(std::atomic<std::uint32_t>& A, std::uint32_t V) {
    std::uint32_t Old = A.load(std::memory_order_relaxed);
    while (V < Old && !A.compare_exchange_weak(Old, V, std::memory_order_relaxed)) {
    }
  }
  static void Raise(std::atomic<std::uint32_t>& A, std::uint32_t V) {
    std::uint32_t Old = A.load(std::memory_order_relaxed);
    while (V > Old && !A.compare_exchange_weak(Old, V, std::memory_order_relaxed)) {
    }
  }

  // One outcome (or sample) of weight Weight: first place and every entry's rank.
  void Leaf(Thread& Th, std::uint64_t Weight) const {
    Th.Total += Weight;
    const std::int32_t* S = Th.S.data();
    std::int32_t Top = Impossible;
    for (std::uint32_t X : Contenders) Top = std::max(Top, S[X]);
    Th.Top.clear();
    for (std::uint32_t X : Contenders)
      if (S[X] == Top) Th.Top.push_back(X);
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
    const std::uint64_t K = Th.Top.size();
    const Uint128 Part = (static_cast<Uint128>(Weight) << 64) / K;
    const Uint128 PartSq = (static_cast<Uint128>(Weight) << 64) / (K * K);
    for (std::uint32_t X : Th.Top) {
      EntryCounts& C = Th.Counts[static_cast<std::size_t>(ContenderOf[X])];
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
    const std::size_t Games = Req.SwingGames.size();
    for (std::size_t I = 0; I < Games; ++I) {
      const int Game = Req.SwingGames[I];
      const int Side = Th.W[Game] == P.T.Side(Game, 0, P.T.Winner) ? 0 : 1;
      Th.SwingWeight[I][Side] += Weight;
      for (std::uint32_t X : Th.Top)
        Th.SwingShare[(static_cast<std::size_t>(ContenderOf[X]) * Games + I) * 2 + Side] += Part;
    }
    // Every entry's rank: 1 + the entries with more points.
    if (Histogram) {
      std::uint32_t* H = Th.Hist.data();
      std::fill(Th.Hist.begin(), Th.Hist.end(), 0);
      for (std::uint32_t X = 0; X < N; ++X) ++H[S[X] - Low];
      std::uint32_t Above = 0;
      for (std::size_t V = Th.Hist.size(); V-- > 0;) {
        const std::uint32_t Here = H[V];
        H[V] = Above + 1;
        Above += Here;
      }
      for (std::uint32_t X = 0; X < N; ++X) {
        const std::uint32_t R = H[S[X] - Low];
        if (R < Best[X].load(std::memory_order_relaxed)) Lower(Best[X], R);
        if (R > Worst[X].load(std::memory_order_relaxed)) Raise(Worst[X], R);
      }
    } else {
      std::vector<std::int32_t> Sorted(S, S + N);
      std::sort(Sorted.begin(), Sorted.end(), std::greater<>());
      for (std::uint32_t X = 0; X < N; ++X) {
        const auto R = static_cast<std::uint32_t>(
            std::lower_bound(Sorted.begin(), Sorted.end(), S[X], std::greater<>()) - Sorted.begin() + 1);
        Lower(Best[X], R);
        Raise(Worst[X], R);
      }
    }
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
    for (int Side = 0; Side < 2; ++Side) {
      const std::uint64_t Child = First + static_cast<std::uint64_t>(Side) * HalfSize;
      if (Child >= Hi || Child + static_cast<Uint128>(HalfSize) <= Lo) continue;
      const int Team = Sides[Side];
      Th.W[Game] = Team;
      Add(Th, J, P.T.NameId[Team], W);
      std::uint64_t Next = 1;
      if (!Req.Ratings.empty()) Next = Times(Weight, Prob[Team][Sides[1 - Side]]);
      Walk(Th, J + 1, Child, Next, Lo, Hi);
      Add(Th, J, P.T.NameId[Team], -W);
    }
    Th.W[Game] = NoTeam;
  }

  void Sample(Thread& Th, std::uint64_t I) const {
    std::copy(P.Entries.Base.begin(), P.Entries.Base.end(), Th.S.begin());
    Th.W = P.T.Winner;
    const std::uint64_t Key = Mix(Req.Seed ^ Mix(I));
    for (std::size_t J = 0; J < G; ++J) {
      const int Game = P.T.Open[J];
      const int A = P.T.Side(Game, 0, Th.W), B = P.T.Side(Game, 1, Th.W);
      const std::uint64_t U = Mix(Key + J * 0xD1B54A32D192ED03ull) >> 2;
      const int Team = U < Prob[A][B] ? A : B;
      Th.W[Game] = Team;
      Add(Th, J, P.T.NameId[Team], P.T.Weight(Game));
    }
    Leaf(Th, 1);
  }
};

}  // namespace

void Enumerate(const Pool& P, const EnumerationRequest& R, OutlookResult& Out) {
  Walker Wk(P, R);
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
        for (std::uint64_t I = From; I < To; ++I) Wk.Sample(Th, I);
      }
    }
  };
  std::vector<std::thread> Pool_;
  for (std::size_t I = 1; I < Parts.size(); ++I) Pool_.emplace_back(Run, std::ref(Parts[I]));
  Run(Parts[0]);
  for (auto& Th : Pool_) Th.join();

  const std::uint32_t N = P.Entries.Count;
  Out.Counts.assign(N, EntryCounts{});
  Out.TotalWeight = 0;
  for (const auto& Th : Parts) Out.TotalWeight += Th.Total;
  for (std::size_t C = 0; C < Wk.Contenders.size(); ++C) {
    EntryCounts& Sum = Out.Counts[Wk.Contenders[C]];
    for (const auto& Th : Parts) {
      const EntryCounts& Part = Th.Counts[C];
      Sum.WinsCount += Part.WinsCount;
      Sum.TiesCount += Part.TiesCount;
      Sum.WinsWeight += Part.WinsWeight;
      Sum.TiesWeight += Part.TiesWeight;
      Sum.Share += Part.Share;
      Sum.ShareSq += Part.ShareSq;
    }
  }
  for (std::uint32_t X = 0; X < N; ++X) {
    Out.Counts[X].Best = Wk.Best[X];
    Out.Counts[X].Worst = Wk.Worst[X];
  }
  Out.Games.clear();
  for (std::size_t I = 0; I < R.SwingGames.size(); ++I) {
    GameSwing Sw;
    Sw.Game = R.SwingGames[I];
    Sw.First = P.T.Side(Sw.Game, 0, P.T.Winner);
    Sw.Second = P.T.Side(Sw.Game, 1, P.T.Winner);
    Sw.Share.assign(N, {0, 0});
    for (const auto& Th : Parts) {
      Sw.Weight[0] += Th.SwingWeight[I][0];
      Sw.Weight[1] += Th.SwingWeight[I][1];
    }
    for (std::size_t C = 0; C < Wk.Contenders.size(); ++C)
      for (const auto& Th : Parts)
        for (int Side = 0; Side < 2; ++Side)
          Sw.Share[Wk.Contenders[C]][static_cast<std::size_t>(Side)] +=
              Th.SwingShare[(C * R.SwingGames.size() + I) * 2 + static_cast<std::size_t>(Side)];
    Out.Games.push_back(std::move(Sw));
  }
}

void FillMaxPossible(const Pool& P, std::vector<OutlookEntry>& Entries, unsigned Threads) {
  TreeSearch Tree(P.T);
  const std::size_t N = Entries.size();
  Parallel((N + 1023) / 1024, ThreadCount(Threads), [&](std::size_t C) {
    for (std::size_t X = C * 1024; X < std::min(N, C * 1024 + 1024); ++X)
      Entries[X].MaxPossible = Tree.Best<true>(P.T.Winner, P.Entries.Row(static_cast<std::uint32_t>(X)), nullptr) +
                               P.Entries.Base[X];
  });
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

void FinishChances(const Pool& P, OutlookResult& Out, bool Sampled) {
  const Uint128 Total = Out.TotalWeight;
  const long double Scale = std::ldexp(1.0L, 64);
  Out.Chances.assign(P.Entries.Count, EntryChances{});
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X) {
    const EntryCounts& C = Out.Counts[X];
    EntryChances& Ch = Out.Chances[X];
    Ch.Wins = Fraction(C.WinsWeight, Total);
    Ch.Ties = Fraction(C.TiesWeight, Total);
    Ch.Share = Total ? static_cast<double>(static_cast<long double>(C.Share) / Scale / static_cast<long double>(Total)) : 0;
    Ch.BestFinish = C.Best == UINT32_MAX ? 0 : C.Best;
    Ch.WorstFinish = C.Worst;
    if (!Sampled) {
      Out.Entries[X].Status = C.WinsCount ? EntryStatus::Alive : C.TiesCount ? EntryStatus::TieOnly : EntryStatus::Out;
      continue;
    }
    const double N = static_cast<double>(Total);
    Ch.WinsInterval = Wilson(Ch.Wins, N);
    const double MeanSq = static_cast<double>(static_cast<long double>(C.ShareSq) / Scale / static_cast<long double>(Total));
    const double Var = std::max(0.0, MeanSq - Ch.Share * Ch.Share);
    const double Half = 1.959963984540054 * std::sqrt(Var / N);
    Ch.ShareInterval = {std::max(0.0, Ch.Share - Half), std::min(1.0, Ch.Share + Half)};
  }
}
