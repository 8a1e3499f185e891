// The status sweep. A branch is a choice of winners for the weightiest open games; in it
// every kind has a sure total (the games settled there that it picked) and a most (every
// pick that can still win there counted). A kind whose most is below some other kind's
// sure total is never first in the branch and leaves it: it cannot lift any other kind
// either, as the kind that bars it stays above it. Where a kind's sure total reaches every
// other kind's most it is first throughout; at the foot of a branch the two are equal, so
// the sweep is exact. A branch is followed only while some kind in it still has something
// to find there.
#include "outlook/outlook_sweep.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>

#include "outlook/outlook_tree.h"

using namespace outlook_tree;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t SharedFound = 1, AloneFound = 2, InPlay = 4;  // InPlay: past the first cut
constexpr std::uint8_t Unsettled = 0xFE;

struct Item {
  std::uint32_t Kind;
  std::int32_t Lo, Hi;  // sure total and most in the branch
};

// The two highest of some totals; a kind of several entries counts twice.
struct TopTwo {
  std::int32_t First = Impossible, Second = Impossible;
  std::uint32_t Holder = UINT32_MAX;
  void Add(std::int32_t V, std::uint32_t Kind, bool Twice) {
    if (V > First) {
      Second = Twice ? V : First;
      First = V;
      Holder = Kind;
    } else if (V > Second) {
      Second = V;
    }
  }
  // The highest total of the kinds other than Kind.
  std::int32_t Other(std::uint32_t Kind) const { return Kind == Holder ? Second : First; }
};

// What a branch changes in one open game: the name ids that can win it and its settled
// winner's name id, before and after.
struct Change {
  std::uint32_t Column;
  std::int32_t Weight;
  std::uint64_t OldIds, NewIds;
  std::uint8_t OldSettled, NewSettled;
};

struct Sweep {
  const Pool& P;
  const EntryKinds& K;
  Clock::time_point Deadline;
  std::vector<std::atomic<std::uint8_t>> Flags;
  std::atomic<bool> Stop{false};
  TreeSearch Tree{P.T};
  std::size_t DominanceList = getenv("DOMLIST") ? atoi(getenv("DOMLIST")) : 256;

  Sweep(const Pool& Pl, const EntryKinds& Kinds, Clock::time_point D)
      : P(Pl), K(Kinds), Deadline(D), Flags(Kinds.Count()) {}

  std::uint64_t IdsOf(std::uint64_t Slots) const {
    std::uint64_t Ids = 0;
    for (; Slots; Slots &= Slots - 1) Ids |= std::uint64_t{1} << P.T.NameId[__builtin_ctzll(Slots)];
    return Ids;
  }
  std::uint8_t SettledOf(std::uint64_t Slots) const {
    return Slots && (Slots & (Slots - 1)) == 0 ? P.T.NameId[__builtin_ctzll(Slots)] : Unsettled;
  }

  // The open games whose masks differ between From and To; From null: from nothing.
  void Diff(const Masks* From, const Masks& To, std::vector<Change>& Out) const {
    Out.clear();
    for (std::uint32_t J = 0; J < P.T.Open.size(); ++J) {
      const int G = P.T.Open[J];
      if (From && (*From)[G] == To[G]) continue;
      Out.push_back({J, P.T.Weight(G), From ? IdsOf((*From)[G]) : 0, IdsOf(To[G]),
                     From ? SettledOf((*From)[G]) : Unsettled, SettledOf(To[G])});
    }
  }

  void Apply(Item& I, const std::vector<Change>& Changes) const {
    const std::uint8_t* Row = P.Entries.Row(K.FirstEntry[I.Kind]);
    for (const Change& C : Changes) {
      const std::uint8_t Id = Row[C.Column];
      if (Id == NoPick) continue;
      I.Hi += C.Weight * (static_cast<std::int32_t>(C.NewIds >> Id & 1) - static_cast<std::int32_t>(C.OldIds >> Id & 1));
      I.Lo += C.Weight * ((Id == C.NewSettled) - (Id == C.OldSettled));
    }
  }

  bool Beaten(const Masks& M, std::uint32_t E, std::uint32_t By) const {
    const std::uint32_t A = K.FirstEntry[E], B = K.FirstEntry[By];
    return Tree.Best<true>(M, P.Entries.Row(A), P.Entries.Row(B)) + P.Entries.Base[A] - P.Entries.Base[B] < 0;
  }

  // The highest open game the masks leave undecided, or -1.
  int NextGame(const Masks& M) const {
    for (auto It = P.T.Open.rbegin(); It != P.T.Open.rend(); ++It)
      if (M[*It] & (M[*It] - 1)) return *It;
    return -1;
  }

  // Keeps the items that can still be first or bar one that can, notes the kinds that are
  // first throughout, and says whether any kind has something left to find in the branch.
  bool Settle(const Masks& M, std::vector<Item>& List) {
    TopTwo Lo, Hi;
    for (const Item& I : List) {
      const bool Twice = K.Size[I.Kind] > 1;
      Lo.Add(I.Lo, I.Kind, Twice);
      Hi.Add(I.Hi, I.Kind, Twice);
    }
    bool Open = false;
    std::size_t Kept = 0;
    for (const Item& I : List) {
      const std::int32_t Floor = Lo.Other(I.Kind);
      if (I.Hi < Floor) continue;
      List[Kept++] = I;
      const bool Single = K.Size[I.Kind] == 1;
      std::uint8_t F = Flags[I.Kind].load(std::memory_order_relaxed);
      const std::int32_t Ceiling = Hi.Other(I.Kind);
      if (I.Lo >= Ceiling) {
        const std::uint8_t Now = F | SharedFound | (Single && I.Lo > Ceiling ? AloneFound : 0);
        if (Now != F) Flags[I.Kind].fetch_or(Now, std::memory_order_relaxed);
        F = Now;
      }
      if ((!(F & SharedFound)) || (Single && !(F & AloneFound) && I.Hi > Floor)) {
        // A kind that some other kind beats in every outcome here is never first here, nor
        // in the way of any kind that the other does not already stop.
        if (List.size() <= DominanceList && Lo.Holder != I.Kind && Beaten(M, I.Kind, Lo.Holder)) {
          --Kept;
          continue;
        }
        Open = true;
      }
    }
    List.resize(Kept);
    return Open;
  }

  // The branch's list from its parent's; whether it is worth following.
  std::atomic<std::uint64_t> StatNodes{0}, StatItems{0};
  bool Branch(const Masks& M, const std::vector<Item>& Parent, const std::vector<Change>& Changes, std::vector<Item>& Out) {
    StatNodes.fetch_add(1, std::memory_order_relaxed); StatItems.fetch_add(Parent.size(), std::memory_order_relaxed);
    Out = Parent;
    for (Item& I : Out) Apply(I, Changes);
    return Settle(M, Out);
  }

  struct Worker {
    Sweep& S;
    std::vector<std::vector<Item>> Lists;
    std::vector<std::vector<Change>> Changes;
    std::uint64_t Steps = 0;
    explicit Worker(Sweep& Sw) : S(Sw), Lists(GameCount + 1), Changes(GameCount + 1) {}

    void Explore(const Masks& M, const std::vector<Item>& List, std::size_t Depth) {
      if (S.Stop.load(std::memory_order_relaxed)) return;
      if ((++Steps & 255) == 0 && Clock::now() > S.Deadline) {
        S.Stop = true;
        return;
      }
      const int G = S.NextGame(M);
      if (G < 0) return;
      for (std::uint64_t Bits = M[G]; Bits; Bits &= Bits - 1) {
        Masks Inner = M;
        Inner[G] = Bits & -Bits;
        NarrowMasks(Inner);
        if (Inner[G] == 0) continue;
        S.Diff(&M, Inner, Changes[Depth]);
        if (S.Branch(Inner, List, Changes[Depth], Lists[Depth])) Explore(Inner, Lists[Depth], Depth + 1);
      }
    }
  };

  // The children of a branch: their masks, one per slot that can win its next game.
  std::vector<Masks> Children(const Masks& M) const {
    std::vector<Masks> Out;
    const int G = NextGame(M);
    if (G < 0) return Out;
    for (std::uint64_t Bits = M[G]; Bits; Bits &= Bits - 1) {
      Masks Inner = M;
      Inner[G] = Bits & -Bits;
      NarrowMasks(Inner);
      if (Inner[G]) Out.push_back(Inner);
    }
    return Out;
  }

  void Run(unsigned Threads) {
    const Masks Root = P.T.CanWin;
    std::vector<Change> All;
    Diff(nullptr, Root, All);
    std::vector<Item> List(K.Count());
    Parallel((K.Count() + 4095) / 4096, Threads, [&](std::size_t C) {
      for (std::size_t X = C * 4096; X < std::min<std::size_t>(K.Count(), C * 4096 + 4096); ++X) {
        const std::int32_t Base = P.Entries.Base[K.FirstEntry[X]];
        List[X] = {static_cast<std::uint32_t>(X), Base, Base};
        Apply(List[X], All);
      }
    });
    const bool Open = Settle(Root, List);
    for (const Item& I : List) Flags[I.Kind].fetch_or(InPlay, std::memory_order_relaxed);
    if (!Open) return;
    // Every thread takes branches two games down, each from its parent's list, made once
    // by the first thread to need it and let go when its last branch is done.
    struct Parent {
      Masks M;
      std::vector<Masks> Kids;
      std::vector<Item> List;
      bool Made = false, Open = false;
      std::mutex Lock;
      std::atomic<std::size_t> Left{0};
    };
    const std::vector<Masks> Top = Children(Root);
    if (Top.empty()) return;
    std::vector<std::unique_ptr<Parent>> Parents;
    std::vector<std::pair<std::size_t, std::size_t>> Tasks;
    for (const Masks& M : Top) {
      Parents.push_back(std::make_unique<Parent>());
      Parent& Pa = *Parents.back();
      Pa.M = M;
      Pa.Kids = Children(M);
      if (Pa.Kids.empty()) Pa.Kids.push_back(M);  // a leaf: its own list settles it
      Pa.Left = Pa.Kids.size();
      for (std::size_t I = 0; I < Pa.Kids.size(); ++I) Tasks.emplace_back(Parents.size() - 1, I);
    }
    Parallel(Tasks.size(), Threads, [&](std::size_t T) {
      Worker W(*this);
      Parent& Pa = *Parents[Tasks[T].first];
      {
        std::lock_guard<std::mutex> Hold(Pa.Lock);
        if (!Pa.Made) {
          std::vector<Change> C;
          Diff(&Root, Pa.M, C);
          Pa.Open = Branch(Pa.M, List, C, Pa.List);
          Pa.Made = true;
        }
      }
      const Masks& M = Pa.Kids[Tasks[T].second];
      if (Pa.Open && !Stop.load(std::memory_order_relaxed)) {
        std::vector<Change> C;
        Diff(&Pa.M, M, C);
        std::vector<Item> Mine;
        if (Branch(M, Pa.List, C, Mine)) W.Explore(M, Mine, 0);
      }
      if (--Pa.Left == 0) {
        std::lock_guard<std::mutex> Hold(Pa.Lock);
        std::vector<Item>().swap(Pa.List);
      }
    });
  }
};

std::uint64_t RowHash(const std::uint8_t* Row, std::size_t N, std::int32_t Base) {
  std::uint64_t H = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(Base);
  for (std::size_t I = 0; I < N; ++I) H = (H ^ Row[I]) * 0x100000001B3ull;
  return H ^ H >> 29;
}

}  // namespace

EntryKinds GroupKinds(const Pool& P) {
  const EntryTable& E = P.Entries;
  const std::size_t G = P.T.Open.size();
  EntryKinds K;
  K.OfEntry.resize(E.Count);
  std::size_t Slots = 16;
  while (Slots < 2 * static_cast<std::size_t>(E.Count)) Slots *= 2;
  std::vector<std::uint32_t> Table(Slots, UINT32_MAX);  // kind, or none
  for (std::uint32_t X = 0; X < E.Count; ++X) {
    const std::uint8_t* Row = E.Row(X);
    std::size_t At = RowHash(Row, G, E.Base[X]) & (Slots - 1);
    for (;; At = (At + 1) & (Slots - 1)) {
      const std::uint32_t Kind = Table[At];
      if (Kind == UINT32_MAX) {
        Table[At] = K.Count();
        K.OfEntry[X] = K.Count();
        K.FirstEntry.push_back(X);
        K.Size.push_back(1);
        break;
      }
      const std::uint32_t First = K.FirstEntry[Kind];
      if (E.Base[First] == E.Base[X] && std::memcmp(E.Row(First), Row, G) == 0) {
        K.OfEntry[X] = Kind;
        ++K.Size[Kind];
        break;
      }
    }
  }
  return K;
}

std::vector<EntryStatus> SweepStatus(const Pool& P, const EntryKinds& K, Clock::time_point Deadline,
                                     unsigned Threads) {
  Sweep S(P, K, Deadline);
  S.Run(Threads);
  if (getenv("SWEEP_STATS")) fprintf(stderr, "nodes %lu items %lu\n", (unsigned long)S.StatNodes, (unsigned long)S.StatItems);
  std::vector<EntryStatus> Out(K.Count());
  for (std::uint32_t X = 0; X < K.Count(); ++X) {
    const std::uint8_t F = S.Flags[X].load();
    // Cut short, a kind may yet be first (or alone first) in a branch not followed.
    const bool Decided = !S.Stop || !(F & InPlay) || (F & SharedFound && K.Size[X] > 1);
    if (F & AloneFound)
      Out[X] = EntryStatus::Alive;
    else if (!Decided)
      Out[X] = EntryStatus::Unknown;
    else
      Out[X] = F & SharedFound ? EntryStatus::TieOnly : EntryStatus::Out;
  }
  return Out;
}
