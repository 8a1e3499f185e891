// Status: whether each entry can still finish first, alone or shared. Decided exactly by
// a search that either finds an outcome in which the entry is first or proves there is
// none; only a search that outruns the budget leaves an entry unknown.
#include <algorithm>
#include <chrono>
#include <numeric>

#include "outlook/outlook.h"
#include "outlook/outlook_sweep.h"
#include "outlook/outlook_tree.h"

using namespace outlook_tree;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t NoKind = UINT32_MAX;

// Entries with the same total so far and the same picks in every open game always score
// alike: the search works on one of each kind. The kinds are sorted by their picks, the
// weightiest game first (the final, then the semi-finals, ...), so that kinds sharing
// their weightiest picks lie together; a tree over those runs finds a rival that reaches a
// given total under an outcome without scoring every kind.
struct RivalIndex {
  const Pool& P;
  std::size_t G = 0;
  std::vector<int> LevelGame;    // level -> game, weightiest first
  std::vector<int> LevelColumn;  // level -> column of an entry's row
  std::vector<std::int32_t> LevelWeight;
  std::vector<std::uint32_t> OfEntry;     // entry -> kind
  std::vector<std::uint32_t> FirstEntry;  // kind -> its first entry in file order
  std::vector<std::uint32_t> Size;        // kind -> entries of that kind
  std::vector<std::int32_t> Base;
  std::vector<std::uint8_t> Rows;  // kind rows in level order
  struct Node {
    std::uint32_t Lo, Hi;           // its kinds
    std::uint32_t Child, Children;  // its children in Nodes; none for a leaf
    std::int32_t MaxRest;           // the most one of its kinds totals from its level on
    std::int32_t MaxBase;           // the most one of its kinds has so far
    std::uint8_t Pick, Depth;       // the pick its kinds share at the level above
  };
  std::vector<Node> Nodes;
  static constexpr std::uint32_t LeafSize = 8;

  RivalIndex(const Pool& Pl, unsigned Threads) : P(Pl), G(Pl.T.Open.size()) {
    const Tournament& T = P.T;
    const EntryTable& E = P.Entries;
    std::vector<int> Order(G);
    std::iota(Order.begin(), Order.end(), 0);
    // The open games run round by round, so the last ones weigh the most.
    std::reverse(Order.begin(), Order.end());
    std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
      return std::abs(T.Weight(T.Open[A])) > std::abs(T.Weight(T.Open[B]));
    });
    for (int J : Order) {
      LevelColumn.push_back(J);
      LevelGame.push_back(T.Open[J]);
      LevelWeight.push_back(T.Weight(T.Open[J]));
    }
    // Sort the entries by their picks in level order (the first eight levels packed in a
    // key settle most comparisons), then by total so far high to low, then by position.
    struct Keyed {
      std::uint64_t Key;
      std::uint32_t Entry;
    };
    // A few chunks a thread, so that the threads share the work evenly.
    const std::size_t Chunk = std::max<std::size_t>(64, E.Count / (8 * std::max(1u, Threads)) + 1);
    const std::size_t Chunks = (E.Count + Chunk - 1) / Chunk;
    std::vector<Keyed> Sorted(E.Count);
    ParallelRuns(E.Count, Chunk, Threads, [&](std::size_t Begin, std::size_t End) {
      for (std::size_t X = Begin; X < End; ++X) {
        std::uint64_t Key = 0;
        const std::uint8_t* Row = E.Row(static_cast<std::uint32_t>(X));
        for (std::size_t L = 0; L < 8; ++L) Key = Key << 8 | (L < G ? Row[LevelColumn[L]] : 0);
        Sorted[X] = {Key, static_cast<std::uint32_t>(X)};
      }
    });
    SortInParts(Sorted, Threads, [&](const Keyed& A, const Keyed& B) {
      if (A.Key != B.Key) return A.Key < B.Key;
      const std::uint8_t *Ra = E.Row(A.Entry), *Rb = E.Row(B.Entry);
      for (std::size_t L = 8; L < G; ++L)
        if (Ra[LevelColumn[L]] != Rb[LevelColumn[L]]) return Ra[LevelColumn[L]] < Rb[LevelColumn[L]];
      if (E.Base[A.Entry] != E.Base[B.Entry]) return E.Base[A.Entry] > E.Base[B.Entry];
      return A.Entry < B.Entry;
    });
    // An entry in sorted order starts a kind where its total or picks differ from the
    // entry before it. The kinds are numbered a chunk at a time, each chunk from the
    // count of kinds the chunks before it start.
    std::vector<std::uint8_t> Starts(E.Count);
    std::vector<std::uint32_t> Before(Chunks + 1, 0);
    ParallelRuns(E.Count, Chunk, Threads, [&](std::size_t Begin, std::size_t End) {
      std::uint32_t Count = 0;
      for (std::size_t I = Begin; I < End; ++I) {
        const std::uint32_t X = Sorted[I].Entry;
        bool New = I == 0;
        if (!New) {
          const std::uint32_t Last = Sorted[I - 1].Entry;
          New = E.Base[X] != E.Base[Last] || !std::equal(E.Row(X), E.Row(X) + G, E.Row(Last));
        }
        Starts[I] = New;
        Count += New;
      }
      Before[Begin / Chunk + 1] = Count;
    });
    std::partial_sum(Before.begin(), Before.end(), Before.begin());
    const std::uint32_t Count = Before[Chunks];
    OfEntry.resize(E.Count);
    FirstEntry.resize(Count);
    Size.resize(Count);
    Base.resize(Count);
    Rows.resize(static_cast<std::size_t>(Count) * G);
    ParallelRuns(E.Count, Chunk, Threads, [&](std::size_t Begin, std::size_t End) {
      std::uint32_t Kind = Before[Begin / Chunk] - 1;  // the kind running into the chunk, if any
      for (std::size_t I = Begin; I < End; ++I) {
        const std::uint32_t X = Sorted[I].Entry;
        if (Starts[I]) {
          ++Kind;
          FirstEntry[Kind] = X;
          Base[Kind] = E.Base[X];
          Size[Kind] = static_cast<std::uint32_t>(I);  // its first place in sorted order, for now
          std::uint8_t* To = Rows.data() + static_cast<std::size_t>(Kind) * G;
          for (std::size_t L = 0; L < G; ++L) To[L] = E.Row(X)[LevelColumn[L]];
        }
        OfEntry[X] = Kind;
      }
    });
    // A kind's size: from its first place to the next kind's.
    for (std::uint32_t K = 0; K < Count; ++K) Size[K] = (K + 1 < Count ? Size[K + 1] : E.Count) - Size[K];
    LetGo(Sorted);
    Nodes.push_back({});
    Build(0, 0, Count, 0);
  }

  // The tree over some of From's kinds only (in From's order), numbered from 0 in Kinds'
  // order: its bounds are those of the kinds it holds.
  RivalIndex(const RivalIndex& From, const std::vector<std::uint32_t>& Kinds)
      : P(From.P), G(From.G), LevelGame(From.LevelGame), LevelColumn(From.LevelColumn), LevelWeight(From.LevelWeight) {
    for (std::uint32_t K : Kinds) {
      FirstEntry.push_back(From.FirstEntry[K]);
      Size.push_back(From.Size[K]);
      Base.push_back(From.Base[K]);
      Rows.insert(Rows.end(), From.KindRow(K), From.KindRow(K) + G);
    }
    Nodes.push_back({});
    Build(0, 0, static_cast<std::uint32_t>(FirstEntry.size()), 0);
  }

  std::uint32_t Kinds() const { return static_cast<std::uint32_t>(FirstEntry.size()); }
  const std::uint8_t* KindRow(std::uint32_t K) const { return Rows.data() + K * G; }
  static std::int32_t Gain(std::int32_t W) { return W > 0 ? W : 0; }

  void Build(std::uint32_t At, std::uint32_t Lo, std::uint32_t Hi, std::size_t Depth) {
    Nodes[At].Lo = Lo;
    Nodes[At].Hi = Hi;
    Nodes[At].Depth = static_cast<std::uint8_t>(Depth);
    Nodes[At].Children = 0;
    if (Hi - Lo <= LeafSize || Depth == G) {
      std::int32_t Most = Impossible;
      for (std::uint32_t K = Lo; K < Hi; ++K) {
        std::int32_t S = Base[K];
        for (std::size_t L = Depth; L < G; ++L)
          if (KindRow(K)[L] != NoPick) S += Gain(LevelWeight[L]);
        Most = std::max(Most, S);
        Nodes[At].MaxBase = std::max(K == Lo ? Impossible : Nodes[At].MaxBase, Base[K]);
      }
      Nodes[At].MaxRest = Most;
      return;
    }
    std::uint32_t Count = 0;
    for (std::uint32_t K = Lo; K < Hi; ++K)
      if (K == Lo || KindRow(K)[Depth] != KindRow(K - 1)[Depth]) ++Count;
    const auto First = static_cast<std::uint32_t>(Nodes.size());
    Nodes.resize(Nodes.size() + Count);
    Nodes[At].Child = First;
    Nodes[At].Children = Count;
    std::uint32_t C = First;
    std::int32_t Most = Impossible, MostBase = Impossible;
    for (std::uint32_t K = Lo; K < Hi;) {
      std::uint32_t End = K + 1;
      while (End < Hi && KindRow(End)[Depth] == KindRow(K)[Depth]) ++End;
      const std::uint8_t Pick = KindRow(K)[Depth];
      Nodes[C].Pick = Pick;
      Build(C, K, End, Depth + 1);
      Most = std::max(Most, Nodes[C].MaxRest + (Pick != NoPick ? Gain(LevelWeight[Depth]) : 0));
      MostBase = std::max(MostBase, Nodes[C].MaxBase);
      ++C;
      K = End;
    }
    Nodes[At].MaxRest = Most;
    Nodes[At].MaxBase = MostBase;
  }

  // A kind other than Exclude that totals at least Need under W, or NoKind. With Most,
  // the one of them that totals the most.
  std::uint32_t Reaching(const Outcome& W, std::int32_t Need, std::uint32_t Exclude, bool Most = false) const {
    Query Q{*this, {}, {}, 0, NoKind, false};
    for (std::size_t L = 0; L < G; ++L) Q.Id[L] = P.T.NameId[W[LevelGame[L]]];
    Q.Count();
    Q.Need = Need;
    Q.Exclude = Exclude;
    Q.Most = Most;
    Visit(0, 0, Q);
    return Q.Found;
  }

  // Calls Take(K, Bound) for every kind K whose total can reach Need when each game is won
  // by one of the name ids Possible gives for its level (bit per name id); Bound is the
  // most K can total there, an upper bound that ignores the order of the bracket.
  template <class F>
  void Within(const std::uint64_t* Possible, std::int32_t Need, F Take) const {
    Scan(0, 0, Possible, Need, Take);
  }
  template <class F>
  void Scan(std::uint32_t At, std::int32_t Agreed, const std::uint64_t* Possible, std::int32_t Need, F& Take) const {
    const Node& N = Nodes[At];
    if (Agreed + N.MaxRest < Need) return;
    if (N.Children == 0) {
      for (std::uint32_t K = N.Lo; K < N.Hi; ++K) {
        std::int32_t S = Agreed + Base[K];
        const std::uint8_t* Row = KindRow(K);
        for (std::size_t L = N.Depth; L < G; ++L)
          if (Row[L] != NoPick && (Possible[L] >> Row[L] & 1)) S += LevelWeight[L];
        if (S >= Need) Take(K, S);
      }
      return;
    }
    for (std::uint32_t C = N.Child; C < N.Child + N.Children; ++C) {
      const std::uint8_t Pick = Nodes[C].Pick;
      const bool Can = Pick != NoPick && (Possible[N.Depth] >> Pick & 1);
      Scan(C, Agreed + (Can ? LevelWeight[N.Depth] : 0), Possible, Need, Take);
    }
  }

  // The kind other than Exclude that totals the most from the games Id names (by level;
  // any other byte counts nothing), and that total; NoKind when there is no other kind.
  std::pair<std::uint32_t, std::int32_t> MostSure(const std::uint8_t* Id, std::uint32_t Exclude) const {
    Query Q{*this, {}, {}, 0, NoKind, false};
    std::copy(Id, Id + G, Q.Id);
    Q.Count();
    Q.Need = Impossible;
    Q.Exclude = Exclude;
    Q.Most = true;
    Visit(0, 0, Q);
    return {Q.Found, Q.Need - 1};
  }

  struct Query {
    const RivalIndex& X;
    std::uint8_t Id[GameCount];  // the winner's name id by level
    std::int32_t Left[GameCount + 1];  // the most the levels from here on can add
    std::int32_t Need;
    std::uint32_t Exclude;
    bool Most;
    std::uint32_t Found = NoKind;
    void Count() {
      Left[X.G] = 0;
      for (std::size_t L = X.G; L-- > 0;) Left[L] = Left[L + 1] + (Id[L] < 64 ? Gain(X.LevelWeight[L]) : 0);
    }
  };

  // Whether the search is over.
  bool Visit(std::uint32_t At, std::int32_t Agreed, Query& Q) const {
    const Node& N = Nodes[At];
    if (Agreed + std::min(N.MaxRest, N.MaxBase + Q.Left[N.Depth]) < Q.Need) return false;
    if (N.Children == 0) {
      for (std::uint32_t K = N.Lo; K < N.Hi; ++K) {
        if (K == Q.Exclude) continue;
        std::int32_t S = Agreed + Base[K];
        const std::uint8_t* Row = KindRow(K);
        for (std::size_t L = N.Depth; L < G; ++L)
          if (Row[L] == Q.Id[L]) S += LevelWeight[L];
        if (S >= Q.Need) {
          Q.Found = K;
          if (!Q.Most) return true;
          Q.Need = S + 1;
        }
        if (N.Depth == G) break;  // the same picks, totals high to low
      }
      return false;
    }
    // The kinds that picked the winner here first: they gain the most.
    const std::uint8_t Want = Q.Id[N.Depth];
    const std::int32_t Weight = LevelWeight[N.Depth];
    for (std::uint32_t C = N.Child; C < N.Child + N.Children; ++C)
      if (Nodes[C].Pick == Want) {
        if (Visit(C, Agreed + Weight, Q)) return true;
        break;
      }
    for (std::uint32_t C = N.Child; C < N.Child + N.Children; ++C)
      if (Nodes[C].Pick != Want && Visit(C, Agreed, Q)) return true;
    return false;
  }
};

enum class Answer { Yes, No, Late };

// Whether kind E can finish first (alone when Alone, else at least shared) in an outcome
// the masks allow. A branch and bound: E's best outcome under the masks is the witness to
// try; a rival that reaches E there joins the rivals in the way, and the pairwise tree
// search against each of those proves a branch lost. Otherwise the branch splits on a game
// that rival gains in: its winner there is either not the one it needs, or it is.
struct KindSearch {
  const RivalIndex& X;
  const TreeSearch& Tree;
  Clock::time_point Deadline;
  std::uint32_t E;
  bool Alone = false;
  std::vector<std::uint32_t> InTheWay;  // kinds
  Outcome Found{};
  std::uint64_t Steps = 0;
  std::uint64_t StepLimit = UINT64_MAX;  // a first pass gives up after this many
  std::int32_t Floor = Impossible;       // a total some rival surely reaches in the space searched
  std::int32_t FirstGain = Impossible;   // E's best gain where the search began

  const std::uint8_t* RowOf(std::uint32_t K) const { return X.P.Entries.Row(X.FirstEntry[K]); }
  std::int32_t Score(std::uint32_t K, const Outcome& W) const {
    return ScoreRow(X.P.T, X.Base[K], RowOf(K), W);
  }
  // Whether rival K stays ahead of E (or level with it, for Alone) in every allowed outcome.
  bool Beats(const Masks& M, std::uint32_t K) const {
    const std::int32_t Lead = Tree.Best<true>(M, RowOf(E), RowOf(K)) + X.Base[E] - X.Base[K];
    return Alone ? Lead <= 0 : Lead < 0;
  }

  Answer Run(Masks& M) {
    if (++Steps > StepLimit || ((Steps & 15) == 0 && Clock::now() > Deadline)) return Answer::Late;
    Outcome W = X.P.T.Winner;
    const std::int32_t Gain = Tree.Best<true>(M, RowOf(E), nullptr, &W);
    if (Steps == 1) FirstGain = Gain;
    if (Gain == Impossible || Gain + X.Base[E] < Floor + (Alone ? 1 : 0)) return Answer::No;
    // Only a rival that reaches E in E's own best outcome here can stay ahead of it in
    // every outcome here: those get the pairwise search, the rest only a score.
    const std::int32_t Need = Gain + X.Base[E] + (Alone ? 0 : 1);
    std::uint32_t Rival = NoKind;
    for (std::size_t I = 0; I < InTheWay.size(); ++I) {
      const std::uint32_t K = InTheWay[I];
      if (Score(K, W) < Need) continue;
      if (Beats(M, K)) {
        // The rival that settled a branch likely settles its neighbours too.
        std::rotate(InTheWay.begin(), InTheWay.begin() + static_cast<std::ptrdiff_t>(I),
                    InTheWay.begin() + static_cast<std::ptrdiff_t>(I) + 1);
        return Answer::No;
      }
      if (Rival == NoKind) Rival = K;
    }
    if (Rival == NoKind) {
      Rival = X.Reaching(W, Need, E, true);
      if (Rival == NoKind) {
        Found = W;
        return Answer::Yes;
      }
      InTheWay.push_back(Rival);
      if (Beats(M, Rival)) return Answer::No;
    }
    const int Game = SplitGame(M, W, Rival);
    const std::uint64_t Saved = M[Game], Bit = std::uint64_t{1} << W[Game];
    M[Game] = Saved & ~Bit;
    const Answer Without = Run(M);
    M[Game] = Saved;
    if (Without == Answer::Yes) return Without;
    if (Without == Answer::Late && Clock::now() > Deadline) return Without;
    M[Game] = Bit;
    const Answer With = Run(M);
    M[Game] = Saved;
    if (With == Answer::Yes) return With;
    return Without == Answer::Late || With == Answer::Late ? Answer::Late : Answer::No;
  }

  // The open game whose winner under W gives Rival the most over E; failing that the
  // weightiest in which Rival gains at all, then any game the masks leave open.
  int SplitGame(const Masks& M, const Outcome& W, std::uint32_t Rival) const {
    const Tournament& T = X.P.T;
    const std::uint8_t *Re = RowOf(E), *Rr = RowOf(Rival);
    int Chosen = NoTeam;
    std::int64_t Best = INT64_MIN;
    for (std::size_t J = 0; J < T.Open.size(); ++J) {
      const int K = T.Open[J];
      if ((M[K] & (M[K] - 1)) == 0) continue;
      const std::uint8_t Id = T.NameId[W[K]];
      const std::int32_t Wt = T.Weight(K);
      const std::int32_t Over = Wt * ((Rr[J] == Id) - (Re[J] == Id));
      const std::int64_t Rank = (Over > 0 ? 1'000'000 + Over : 0) + (Rr[J] == Id ? 1000 : 0) + std::abs(Wt);
      if (Rank > Best) Best = Rank, Chosen = K;
    }
    return Chosen;
  }
};

// A region to search: its masks, the total some rival surely reaches there, and that rival.
struct SearchSpace {
  const Masks* Allowed;
  std::int32_t Floor;
  std::uint32_t Rival;
};

struct StatusDecision {
  EntryStatus Status = EntryStatus::Unknown;
  PathAnswer Path;
  // The kind's best gain over every outcome, when the search began with the whole space:
  // the first step of every search finds it (its best outcome is the witness tried first).
  std::int32_t Most = Impossible;
};

// Decides kind E over the outcomes the masks in Space allow (the whole space when empty).
// Carry holds the rivals that were in the way of the kind decided before; neighbours in the
// order of the picks tend to meet the same rivals, and any rival bounds soundly. A search
// past StepLimit steps leaves the kind unknown, for a second pass.
StatusDecision DecideKind(const RivalIndex& X, const TreeSearch& Tree, std::uint32_t E, Clock::time_point Deadline,
                          std::vector<std::uint32_t>& Carry, const std::vector<SearchSpace>& Space,
                          std::uint64_t StepLimit = UINT64_MAX) {
  StatusDecision D;
  KindSearch S{X, Tree, Deadline, E, false, {}, {}, 0, StepLimit};
  for (std::uint32_t K : Carry)
    if (K != E) S.InTheWay.push_back(K);
  struct Keep {
    KindSearch& S;
    std::vector<std::uint32_t>& Carry;
    ~Keep() {
      Carry.assign(S.InTheWay.begin(),
                   S.InTheWay.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(S.InTheWay.size(), 16)));
    }
  } Kept{S, Carry};
  // Whether E is first (alone with S.Alone) somewhere in Space.
  auto Anywhere = [&] {
    bool Late = false;
    Masks M;
    for (std::size_t I = 0; I < std::max<std::size_t>(Space.size(), 1); ++I) {
      M = Space.empty() ? X.P.T.CanWin : *Space[I].Allowed;
      S.Floor = Space.empty() ? Impossible : Space[I].Floor;
      // Scoring every rival met anywhere would cost more than it saves: keep the ones
      // that settled branches last, and the one surest of the most in the region.
      if (S.InTheWay.size() > 16) S.InTheWay.resize(16);
      if (!Space.empty() && Space[I].Rival != NoKind && Space[I].Rival != E &&
          std::find(S.InTheWay.begin(), S.InTheWay.end(), Space[I].Rival) == S.InTheWay.end())
        S.InTheWay.insert(S.InTheWay.begin(), Space[I].Rival);
      const Answer A = S.Run(M);
      if (A == Answer::Yes) return A;
      Late = Late || A == Answer::Late;
    }
    return Late ? Answer::Late : Answer::No;
  };
  // Shared first comes first: most entries that are out are shown out by it alone.
  const Answer Shared = Anywhere();
  if (Space.empty()) D.Most = S.FirstGain;
  if (Shared != Answer::Yes) {
    D.Status = Shared == Answer::No ? EntryStatus::Out : EntryStatus::Unknown;
    D.Path.TimedOut = Shared == Answer::Late;
    return D;
  }
  D.Path.Found = true;
  D.Path.Winners = S.Found;
  D.Status = EntryStatus::TieOnly;
  if (X.Size[E] > 1) return D;  // its copies always tie with it
  if (X.Reaching(S.Found, S.Score(E, S.Found), E) == NoKind) {
    D.Status = EntryStatus::Alive;
    D.Path.Alone = true;
    return D;
  }
  S.Alone = true;
  const Answer Alone = Anywhere();
  if (Alone == Answer::Yes) {
    D.Status = EntryStatus::Alive;
    D.Path.Alone = true;
    D.Path.Winners = S.Found;
  } else if (Alone == Answer::Late) {
    D.Status = EntryStatus::Unknown;
    D.Path.TimedOut = true;
  }
  return D;
}

// The outcome space cut into regions by the winners of the open games of the last rounds.
// In a region the best rival's sure total (the games whose winner the region settles) bars
// every kind that cannot reach it there; a kind is searched only in the regions where it
// can, and a kind that can reach it in none is out.
struct Regions {
  std::vector<Masks> Of;
  std::vector<std::uint32_t> TopKind;          // the kind surest of the most, or NoKind
  std::vector<std::int32_t> TopSure, NextSure;  // its sure total, and the best other kind's

  // Regions by the games of round From on; none when there would be more than Most.
  static std::size_t Count(const Tournament& T, int From, std::size_t Most) {
    Masks M = T.CanWin;
    return Cut(M, GameCount - 1, From, Most, nullptr);
  }
  static std::size_t Cut(Masks& M, int K, int From, std::size_t Most, std::vector<Masks>* Out) {
    while (K >= 0 && RoundOfGame(K) >= From && (M[K] & (M[K] - 1)) == 0) --K;
    if (K < 0 || RoundOfGame(K) < From) {
      if (Out) {
        Out->push_back(M);
        NarrowMasks(Out->back());
      }
      return 1;
    }
    std::size_t N = 0;
    const std::uint64_t Saved = M[K];
    // Its winner, then the game below it on that side goes to the same slot.
    for (int S = 0; S < 64 && N <= Most; ++S)
      if (Saved >> S & 1) {
        Masks Inner = M;
        Inner[K] = std::uint64_t{1} << S;
        NarrowMasks(Inner);
        if (Inner[K] == 0) continue;
        N += Cut(Inner, K - 1, From, Most - std::min(Most, N), Out);
      }
    return N;
  }

  Regions(const RivalIndex& X, unsigned Threads) {
    const Tournament& T = X.P.T;
    constexpr std::size_t Most = 1 << 16;
    int From = 4;
    while (From <= 6 && Count(T, From, Most) > Most) ++From;
    if (From > 6) return;
    Masks M = T.CanWin;
    Cut(M, GameCount - 1, From, Most, &Of);
    TopKind.resize(Of.size());
    TopSure.resize(Of.size());
    NextSure.resize(Of.size());
    Parallel(Of.size(), Threads, [&](std::size_t R) {
      std::uint8_t Id[GameCount];
      for (std::size_t L = 0; L < X.G; ++L) {
        const std::uint64_t Can = Of[R][X.LevelGame[L]];
        Id[L] = Can && (Can & (Can - 1)) == 0 ? T.NameId[__builtin_ctzll(Can)] : 0xFE;
      }
      const auto [Top, Sure] = X.MostSure(Id, NoKind);
      TopKind[R] = Top;
      TopSure[R] = Top == NoKind ? Impossible : Sure;
      NextSure[R] = Impossible;
      if (Top != NoKind) {
        const auto [Next, NextTotal] = X.MostSure(Id, Top);
        if (Next != NoKind) NextSure[R] = NextTotal;
      }
    });
  }

  // The name ids that can win each level's game in region R.
  void PossibleIds(const RivalIndex& X, std::size_t R, std::uint64_t* Possible) const {
    for (std::size_t L = 0; L < X.G; ++L) {
      Possible[L] = 0;
      for (std::uint64_t Can = Of[R][X.LevelGame[L]]; Can; Can &= Can - 1)
        Possible[L] |= std::uint64_t{1} << X.P.T.NameId[__builtin_ctzll(Can)];
    }
  }
};

// The searches of the first pass give up after this many steps, and go to the regions.
constexpr std::uint64_t FirstSteps = 6;

// The regions bound soundly only when no open game takes points away.
bool RegionsHold(const Tournament& T) {
  for (int K : T.Open)
    if (T.Weight(K) < 0) return false;
  return true;
}

// The regions kind K can still be first in, each with the best other kind's sure total.
std::vector<SearchSpace> ReachableRegions(const RivalIndex& X, const TreeSearch& Tree, const Regions& Rg,
                                          std::uint32_t K) {
  std::vector<SearchSpace> Space;
  for (std::size_t R = 0; R < Rg.Of.size(); ++R) {
    const std::int32_t Floor = K == Rg.TopKind[R] ? Rg.NextSure[R] : Rg.TopSure[R];
    if (Tree.Best<true>(Rg.Of[R], X.P.Entries.Row(X.FirstEntry[K]), nullptr) + X.Base[K] >= Floor)
      Space.push_back({&Rg.Of[R], Floor, Rg.TopKind[R]});
  }
  return Space;
}

Clock::time_point DeadlineAfter(double Seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds));
}

}  // namespace

void ApplyVerdicts(std::vector<OutlookEntry>& Entries, const std::vector<StatusVerdict>& Verdicts) {
  for (std::size_t E = 0; E < Entries.size(); ++E) {
    Entries[E].MaxPossible = Verdicts[E].MaxPossible;
    Entries[E].Status = Verdicts[E].Status;
  }
}

std::vector<StatusVerdict> DecideStatus(const Pool& P, double BudgetSeconds, unsigned Threads,
                                        const std::optional<std::int64_t>&, const std::function<void()>& RowsRead) {
  std::vector<StatusVerdict> Out;
  if (P.Entries.Count == 0) return Out;
  const auto Deadline = DeadlineAfter(BudgetSeconds);
  const unsigned Workers = ThreadCount(Threads);
  // Before round 1 nearly every entry is first in its own bracket, and the search for one
  // kind shows it in a step or two; the sweep would carry every kind down 63 games.
  if (RegionsHold(P.T) && P.T.Open.size() < 32 && P.Entries.Count < SweepKindLimit) {
    const EntryKinds K = GroupKinds(P, Workers);
    if (RowsRead) RowsRead();
    const std::vector<EntryStatus> ByKind = SweepStatus(P, K, Deadline, Workers);
    // Each kind's most, once the sweep's tables are gone, from its picks unpacked (a name
    // that can no longer win earns nothing, as no pick does).
    std::vector<std::int32_t> Max(K.Count());
    EveryBestOfRows(
        P.T, K.Count(), Workers, [&](std::size_t X, std::uint8_t* Row) { K.Unpack(static_cast<std::uint32_t>(X), Row); },
        [&](std::size_t X, std::int32_t Most, std::int32_t) { Max[X] = Most + P.Entries.Base[K.FirstEntry[X]]; });
    Out.resize(P.Entries.Count);
    for (std::uint32_t E = 0; E < P.Entries.Count; ++E) Out[E] = {Max[K.OfEntry[E]], ByKind[K.OfEntry[E]]};
    return Out;
  }
  const RivalIndex X(P, Workers);
  const TreeSearch Tree(P.T);
  std::vector<EntryStatus> ByKind(X.Kinds());
  std::vector<std::int32_t> Max(X.Kinds());
  const bool Sure = RegionsHold(P.T);
  ParallelRuns(X.Kinds(), 64, Workers, [&](std::size_t Begin, std::size_t End) {
    std::vector<std::uint32_t> Carry;
    for (std::size_t K = Begin; K < End; ++K) {
      const StatusDecision D =
          DecideKind(X, Tree, static_cast<std::uint32_t>(K), Deadline, Carry, {}, Sure ? FirstSteps : UINT64_MAX);
      ByKind[K] = D.Status;
      Max[K] = D.Most + X.Base[K];
    }
  });
  std::vector<std::uint32_t> Left;
  for (std::uint32_t K = 0; K < X.Kinds(); ++K)
    if (ByKind[K] == EntryStatus::Unknown) Left.push_back(K);
  if (Sure && !Left.empty() && Clock::now() < Deadline) {
    const Regions Rg(X, Workers);
    const RivalIndex Pending(X, Left);
    // Every region where a kind left could reach the best other kind's sure total.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> Found(Rg.Of.size());
    Parallel(Rg.Of.size(), Workers, [&](std::size_t R) {
      std::uint64_t Possible[GameCount];
      Rg.PossibleIds(X, R, Possible);
      const std::int32_t Need = std::min(Rg.TopSure[R], Rg.NextSure[R]);
      Pending.Within(Possible, Need, [&](std::uint32_t J, std::int32_t Bound) {
        const std::uint32_t K = Left[J];
        if (Bound >= (K == Rg.TopKind[R] ? Rg.NextSure[R] : Rg.TopSure[R]) &&
            Tree.Best<true>(Rg.Of[R], P.Entries.Row(X.FirstEntry[K]), nullptr) + X.Base[K] >=
                (K == Rg.TopKind[R] ? Rg.NextSure[R] : Rg.TopSure[R]))
          Found[R].emplace_back(K, static_cast<std::uint32_t>(R));
      });
    });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Pairs;
    for (auto& F : Found) Pairs.insert(Pairs.end(), F.begin(), F.end());
    std::sort(Pairs.begin(), Pairs.end());
    if (!Rg.Of.empty()) {
      Parallel(Left.size(), Workers, [&](std::size_t I) {
        const std::uint32_t K = Left[I];
        auto From = std::lower_bound(Pairs.begin(), Pairs.end(), std::make_pair(K, 0u));
        std::vector<SearchSpace> Space;
        for (auto It = From; It != Pairs.end() && It->first == K; ++It) {
          const std::uint32_t R = It->second;
          Space.push_back({&Rg.Of[R], K == Rg.TopKind[R] ? Rg.NextSure[R] : Rg.TopSure[R], Rg.TopKind[R]});
        }
        std::vector<std::uint32_t> Carry;
        ByKind[K] = Space.empty() ? EntryStatus::Out : DecideKind(X, Tree, K, Deadline, Carry, Space).Status;
      });
    } else {
      Parallel(Left.size(), Workers, [&](std::size_t I) {
        std::vector<std::uint32_t> Carry;
        ByKind[Left[I]] = DecideKind(X, Tree, Left[I], Deadline, Carry, {}).Status;
      });
    }
  }
  if (RowsRead) RowsRead();
  Out.resize(P.Entries.Count);
  for (std::uint32_t E = 0; E < P.Entries.Count; ++E) Out[E] = {Max[X.OfEntry[E]], ByKind[X.OfEntry[E]]};
  return Out;
}

PathAnswer FindPath(const Pool& P, std::uint32_t E, double BudgetSeconds, const std::optional<std::int64_t>&,
                    unsigned Threads) {
  const auto Deadline = DeadlineAfter(BudgetSeconds);
  const RivalIndex X(P, ThreadCount(Threads));
  const TreeSearch Tree(P.T);
  const std::uint32_t K = X.OfEntry[E];
  const bool Sure = RegionsHold(P.T);
  std::vector<std::uint32_t> Carry;
  StatusDecision D = DecideKind(X, Tree, K, Deadline, Carry, {}, Sure ? FirstSteps : UINT64_MAX);
  if (D.Status != EntryStatus::Unknown || Clock::now() > Deadline) return D.Path;
  // As status does it: only where the entry can reach the surest rival of a region.
  const Regions Rg(X, ThreadCount(Threads));
  if (Rg.Of.empty()) return DecideKind(X, Tree, K, Deadline, Carry, {}).Path;
  const std::vector<SearchSpace> Space = ReachableRegions(X, Tree, Rg, K);
  if (Space.empty()) return PathAnswer{};
  return DecideKind(X, Tree, K, Deadline, Carry, Space).Path;
}
