// Status: whether each entry can still finish first, alone or shared. Decided exactly by
// a search that either finds an outcome in which the entry is first or proves there is
// none; only a search that outruns the budget leaves an entry unknown.
#include <algorithm>
#include <chrono>
#include <numeric>

#include "outlook/outlook.h"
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
    std::uint8_t Pick, Depth;       // the pick its kinds share at the level above
  };
  std::vector<Node> Nodes;
  static constexpr std::uint32_t LeafSize = 8;

  RivalIndex(const Pool& Pl) : P(Pl), G(Pl.T.Open.size()) {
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
    std::vector<Keyed> Sorted(E.Count);
    for (std::uint32_t X = 0; X < E.Count; ++X) {
      std::uint64_t Key = 0;
      const std::uint8_t* Row = E.Row(X);
      for (std::size_t L = 0; L < 8; ++L) Key = Key << 8 | (L < G ? Row[LevelColumn[L]] : 0);
      Sorted[X] = {Key, X};
    }
    std::sort(Sorted.begin(), Sorted.end(), [&](const Keyed& A, const Keyed& B) {
      if (A.Key != B.Key) return A.Key < B.Key;
      const std::uint8_t *Ra = E.Row(A.Entry), *Rb = E.Row(B.Entry);
      for (std::size_t L = 8; L < G; ++L)
        if (Ra[LevelColumn[L]] != Rb[LevelColumn[L]]) return Ra[LevelColumn[L]] < Rb[LevelColumn[L]];
      if (E.Base[A.Entry] != E.Base[B.Entry]) return E.Base[A.Entry] > E.Base[B.Entry];
      return A.Entry < B.Entry;
    });
    OfEntry.resize(E.Count);
    for (std::size_t I = 0; I < Sorted.size(); ++I) {
      const std::uint32_t X = Sorted[I].Entry;
      bool New = I == 0 || E.Base[X] != Base.back();
      if (!New) {
        const std::uint8_t* Last = E.Row(FirstEntry.back());
        New = !std::equal(E.Row(X), E.Row(X) + G, Last);
      }
      if (New) {
        FirstEntry.push_back(X);
        Size.push_back(0);
        Base.push_back(E.Base[X]);
        for (std::size_t L = 0; L < G; ++L) Rows.push_back(E.Row(X)[LevelColumn[L]]);
      }
      OfEntry[X] = static_cast<std::uint32_t>(FirstEntry.size() - 1);
      ++Size.back();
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
    std::int32_t Most = Impossible;
    for (std::uint32_t K = Lo; K < Hi;) {
      std::uint32_t End = K + 1;
      while (End < Hi && KindRow(End)[Depth] == KindRow(K)[Depth]) ++End;
      const std::uint8_t Pick = KindRow(K)[Depth];
      Nodes[C].Pick = Pick;
      Build(C, K, End, Depth + 1);
      Most = std::max(Most, Nodes[C].MaxRest + (Pick != NoPick ? Gain(LevelWeight[Depth]) : 0));
      ++C;
      K = End;
    }
    Nodes[At].MaxRest = Most;
  }

  // A kind other than Exclude that totals at least Need under W, or NoKind. With Most,
  // the one of them that totals the most.
  std::uint32_t Reaching(const Outcome& W, std::int32_t Need, std::uint32_t Exclude, bool Most = false) const {
    Query Q;
    for (std::size_t L = 0; L < G; ++L) Q.Id[L] = P.T.NameId[W[LevelGame[L]]];
    Q.Need = Need;
    Q.Exclude = Exclude;
    Q.Most = Most;
    Visit(0, 0, Q);
    return Q.Found;
  }

  struct Query {
    std::uint8_t Id[GameCount];  // the winner's name id by level
    std::int32_t Need;
    std::uint32_t Exclude;
    bool Most;
    std::uint32_t Found = NoKind;
  };

  // Whether the search is over.
  bool Visit(std::uint32_t At, std::int32_t Agreed, Query& Q) const {
    const Node& N = Nodes[At];
    if (Agreed + N.MaxRest < Q.Need) return false;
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
    if ((++Steps & 15) == 0 && Clock::now() > Deadline) return Answer::Late;
    Outcome W = X.P.T.Winner;
    const std::int32_t Gain = Tree.Best<true>(M, RowOf(E), nullptr, &W);
    if (Gain == Impossible) return Answer::No;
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

struct StatusDecision {
  EntryStatus Status = EntryStatus::Unknown;
  PathAnswer Path;
};

// Carry holds the rivals that were in the way of the kind decided before; neighbours in the
// order of the picks tend to meet the same rivals, and any rival bounds soundly.
StatusDecision DecideKind(const RivalIndex& X, const TreeSearch& Tree, std::uint32_t E, Clock::time_point Deadline,
                          std::vector<std::uint32_t>& Carry) {
  StatusDecision D;
  KindSearch S{X, Tree, Deadline, E, false, {}, {}, 0};
  for (std::uint32_t K : Carry)
    if (K != E) S.InTheWay.push_back(K);
  struct Keep {
    KindSearch& S;
    std::vector<std::uint32_t>& Carry;
    ~Keep() { Carry.assign(S.InTheWay.begin(), S.InTheWay.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(S.InTheWay.size(), 16))); }
  } Kept{S, Carry};
  Masks M = X.P.T.CanWin;
  // Shared first comes first: most entries that are out are shown out by it alone.
  const Answer Shared = S.Run(M);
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
  M = X.P.T.CanWin;
  const Answer Alone = S.Run(M);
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

Clock::time_point DeadlineAfter(double Seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds));
}

}  // namespace

void DecideStatus(const Pool& P, std::vector<OutlookEntry>& Entries, double BudgetSeconds, unsigned Threads,
                  const std::optional<std::int64_t>&) {
  if (Entries.empty()) return;
  const auto Deadline = DeadlineAfter(BudgetSeconds);
  const unsigned Workers = ThreadCount(Threads);
  const RivalIndex X(P);
  const TreeSearch Tree(P.T);
  std::vector<EntryStatus> ByKind(X.Kinds());
  std::vector<std::int32_t> Max(X.Kinds());
  constexpr std::size_t Chunk = 64;
  Parallel((X.Kinds() + Chunk - 1) / Chunk, Workers, [&](std::size_t C) {
    std::vector<std::uint32_t> Carry;
    for (std::size_t K = C * Chunk; K < std::min<std::size_t>(X.Kinds(), C * Chunk + Chunk); ++K) {
      const auto Kind = static_cast<std::uint32_t>(K);
      Max[K] = Tree.Best<true>(P.T.CanWin, P.Entries.Row(X.FirstEntry[K]), nullptr) + X.Base[K];
      ByKind[K] = DecideKind(X, Tree, Kind, Deadline, Carry).Status;
    }
  });
  for (std::uint32_t E = 0; E < P.Entries.Count; ++E) {
    Entries[E].MaxPossible = Max[X.OfEntry[E]];
    Entries[E].Status = ByKind[X.OfEntry[E]];
  }
}

PathAnswer FindPath(const Pool& P, std::uint32_t E, double BudgetSeconds, const std::optional<std::int64_t>&) {
  const auto Deadline = DeadlineAfter(BudgetSeconds);
  const RivalIndex X(P);
  const TreeSearch Tree(P.T);
  std::vector<std::uint32_t> Carry;
  return DecideKind(X, Tree, X.OfEntry[E], Deadline, Carry).Path;
}
