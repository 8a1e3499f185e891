// The exact walk over every outcome, by classes. Below a node a few games from the end,
// the entries with the same total so far and the same live picks in the games left score
// alike in every outcome under it: they are ranked once, as a class weighted by its size,
// and each entry takes its class's best and worst rank and its part of first place back.
// A million entries make some thousands of classes there, and the last games are walked
// over those alone. A large pool also groups its entries so a few games higher up, where
// they make some tens of thousands of groups, so that each node below groups those, not
// every entry again.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "outlook/outlook.h"
#include "outlook/outlook_first.h"
#include "outlook/outlook_tree.h"
#include "vector/vector_kernels.h"

using namespace outlook_tree;
using namespace outlook_first;

namespace {

// A large pool's classes at a node are found in a fixed table per thread (the request's
// ClassTable places), indexed by the slot itself. It may also group where the slots are
// wider, up to 32 bits: the table is then hashed, and holds at most a fourth of its places
// in classes.
constexpr std::uint64_t WideSlots = UINT32_MAX;
// Where a slot starts probing a hashed table of 2^(32 - Shift) places.
inline std::uint32_t HashedPlace(std::uint32_t Slot, int Shift) { return (Slot * 0x9E3779B1u) >> Shift; }
// A total range wider than this is left to ranking every entry.
constexpr std::int64_t WidestRange = 1 << 14;
// The entries whose slots are found at a time.
constexpr std::uint32_t SlotBlock = 2048;

// A table of classes by slot (Table: class + 1 at each place, 0 for none), indexed by the
// slot, or hashed by it where the slots are more than its places; hashed, each class's slot
// is kept as its key in Keys. Used holds the places in use, which Clear empties again.
struct SlotTable {
  std::uint32_t* const Table;
  std::vector<std::uint32_t>& Keys;
  std::vector<std::uint32_t>& Used;
  const bool Hashed;
  const int Shift;
  const std::uint32_t Mask;
  const std::size_t Most;  // the classes it takes
  SlotTable(std::uint32_t* T, std::size_t Places, bool H, std::size_t M, std::vector<std::uint32_t>& K,
            std::vector<std::uint32_t>& U)
      : Table(T), Keys(K), Used(U), Hashed(H), Shift(Places ? 32 - __builtin_ctzll(Places) : 0),
        Mask(static_cast<std::uint32_t>(Places - 1)), Most(M) {}
  // The place of a slot (found by probing when it is hashed).
  std::uint32_t PlaceOf(std::uint32_t Sl) const {
    std::uint32_t Place = Sl;
    if (Hashed) {
      Place = HashedPlace(Sl, Shift);
      while (Table[Place] && Keys[Table[Place] - 1] != Sl) Place = (Place + 1) & Mask;
    }
    return Place;
  }
  // The class of slot Sl, from 1, made where the slot has none; 0 where the table is full.
  std::uint32_t Find(std::uint32_t Sl) {
    const std::uint32_t Place = PlaceOf(Sl);
    if (!Table[Place]) {
      if (Used.size() == Most) return 0;
      if (Hashed) Keys.push_back(Sl);
      Used.push_back(Place);
      Table[Place] = static_cast<std::uint32_t>(Used.size());
    }
    return Table[Place];
  }
  // The class, from 0, of a slot that has one.
  std::uint32_t Of(std::uint32_t Sl) const { return Table[PlaceOf(Sl)] - 1; }
  void Clear() {
    for (std::uint32_t Place : Used) Table[Place] = 0;
    Used.clear();
    Keys.clear();
  }
};

struct FinishWalk {
  const Pool& P;
  const EnumerationRequest& Req;
  const Contenders& Cn;
  const Odds& Od;
  const bool Rated;
  const Tournament& T;
  const std::uint32_t N;
  const std::size_t G;
  const std::size_t ClassSlots;  // the places of each thread's table of classes
  std::size_t D = 0;  // the depth at which entries are grouped; the last G - D games are walked by class
  std::int32_t Low = 0, High = 0;
  std::vector<std::uint8_t> Cols;  // G rows of N picks
  mutable std::vector<std::atomic<std::uint32_t>> Best, Worst;  // shared by the threads
  decltype(VectorKernels::MoveTotals) const Step = Kernels().MoveTotals;
  decltype(VectorKernels::ScoreColumns) const Score = Kernels().ScoreColumns;
  // Every entry's recorded total less Low, in 16 bits (the totals span at most WidestRange),
  // from which a grouping node finds the totals when the threads keep no copies.
  std::vector<std::uint16_t> Base16;
  // The depth from which every swing game is decided (one past the last open one).
  std::size_t SwingDepth = 0;
  // The widest slots grouped by: ClassSlots, or WideSlots for a large pool that groups
  // where its slots are wider than the table; then the table is hashed, in WidePlaces
  // places.
  std::uint64_t SlotCap = ClassSlots;
  std::size_t WidePlaces = 0;
  // A large pool may also group its entries at the nodes a few games above D (AboveDepth;
  // SIZE_MAX for none), where those that score alike in every outcome below are far fewer
  // than the entries: each grouping node below then groups these groups, not every entry
  // again (see Above). AbovePlaces: the places of the table they are hashed into, a power
  // of two of at least four for each group counted at one such node; a node whose groups
  // would fill more than half of them groups every entry at each node below instead.
  std::size_t AboveDepth = SIZE_MAX, AbovePlaces = 0;

  FinishWalk(const Pool& Pl, const EnumerationRequest& R, const Contenders& C, const Odds& O, std::size_t Depth,
             std::int32_t Lo, std::int32_t Hi, unsigned Threads)
      : P(Pl), Req(R), Cn(C), Od(O), Rated(!R.Ratings.empty()), T(Pl.T), N(Pl.Entries.Count), G(Pl.T.Open.size()), ClassSlots(R.ClassTable), D(Depth), Low(Lo), High(Hi), Best(N), Worst(N) {
    for (const int Game : Req.SwingGames)
      for (std::size_t J = 0; J < G; ++J)
        if (T.Open[J] == Game) SwingDepth = std::max(SwingDepth, J + 1);
    // The picks by game, and each entry's finishes and total in 16 bits, a run of entries
    // a thread.
    Cols.resize(G * N);
    Base16.resize(N);
    ParallelRuns(N, 1 << 15, Threads, [&](std::size_t Begin, std::size_t End) {
      for (std::size_t X = Begin; X < End; ++X) {
        const std::uint8_t* Row = P.Entries.Row(static_cast<std::uint32_t>(X));
        for (std::size_t J = 0; J < G; ++J) Cols[J * N + X] = Row[J];
        Best[X].store(UINT32_MAX, std::memory_order_relaxed);
        Worst[X].store(0, std::memory_order_relaxed);
        Base16[X] = static_cast<std::uint16_t>(P.Entries.Base[X] - Low);
      }
    });
  }

  struct Thread {
    Outcome W;
    std::size_t Depth = 0;  // the depth grouped at: D, or deeper below a node whose classes overflowed
    // Where every swing game is decided above the grouping node, the sides they went and
    // the weight of the node's outcomes walked so far, added to the sums once at its end.
    bool SidesFixed = false;
    int Sides[GameCount];
    std::uint64_t NodeWeight = 0;
    // Kept while the copies of every thread fit the request's CopiesRoom: every entry's
    // total, its class at a grouping node, and its least and most below (EntryLo, EntryHi).
    // A small pool meets a grouping node every few thousand entry steps, and would spend
    // much of its time finding them again; a large one's copies would be most of what it
    // holds.
    std::vector<std::int32_t> S;
    std::vector<std::uint32_t> Class;
    // At a grouping node, what each pick adds to an entry's slot, game by game (256 a game),
    // and a block of slots, with its totals in 16 bits.
    std::vector<std::uint32_t> Code, Block;
    std::vector<std::uint16_t> Block16;
    // Slot -> class + 1, 0 when unused: indexed by the slot itself when the slots are few
    // enough, else by a hash of it, with each class's slot kept as its key: for a small
    // pool into a table of about four places an entry, which stays in the cache where a
    // table of every slot would not; for a large one grouped by wider slots, into the
    // table's own places.
    std::vector<std::uint32_t> ClassOfSlot;
    std::size_t Places = 0;                  // the places of the table when it is hashed, else 0
    std::vector<std::uint32_t> SlotOfClass;  // where hashed: each class's slot, as the key
    std::vector<std::uint32_t> Used;         // the places in use
    std::vector<std::uint32_t> Rep;          // class -> one of its entries
    // The classes: total so far, size, live pick (option) per grouped game, and ranks.
    std::vector<std::int32_t> CS;
    std::vector<std::uint32_t> CCount, CBest, CWorst;
    // The fewest entries above each class of RankedBest so far, and the most above each of
    // RankedWorst, in the order of those lists (so that an outcome reads and writes them
    // in turn).
    std::vector<std::uint32_t> RankedFewest, RankedMost;
    std::vector<std::uint8_t> CCols;
    FirstPlaceSums Sums;       // by contender
    FirstPlaceSums ClassSums;  // by class that led an outcome, added to its entries after
    std::vector<std::uint32_t> CreditOf;  // class -> its place in ClassSums + 1, 0 for none
    std::vector<std::uint32_t> Leaders;
    // The walk's aids (see Prepare).
    std::vector<std::vector<std::uint32_t>> Start, List;
    // Hist: the entries at each total, kept as the classes move; Above: the entries above
    // each total, made from it at an outcome where some class is ranked.
    std::vector<std::uint32_t> At, Hist, Above, LoAbove, HiAbove, MaxBest, MinWorst, First;
    // The classes ranked below the grouping node, as their best rank (RankedBest) or their
    // worst (RankedWorst) may change their entries' finishes: seldom both.
    std::vector<std::uint32_t> RankedBest, RankedWorst;
    std::vector<std::int32_t> Lo, Hi;
    std::size_t SpanBottom = 0, SpanTop = 0;  // the totals a ranked class can meet below, less Low
    // Below the grouping node: only the classes within [RankLow, RankHigh] throughout are
    // ranked, and Overhead entries left out of the grouping are above each of them (no
    // bounds and none left out unless Narrow has narrowed the node to the entries in Only).
    std::vector<std::uint32_t> Only;
    std::uint32_t Overhead = 0;
    std::int32_t RankLow = INT32_MIN, RankHigh = INT32_MAX;
    std::vector<std::uint16_t> EntryLo, EntryHi;  // each entry's least and most below, less Low
    unsigned NarrowMisses = 0, NarrowSkip = 0;     // narrowing's failures in a row, and the nodes to pass
    // A class is ranked below a grouping node only where its bounds there could better the
    // finishes its entries have had, read from the shared tables at each node. Where that
    // spares too few classes (a large pool early on ranks nearly all of them), those tables
    // are read only at every sixteenth node, which measures it again, and every class is
    // ranked at the nodes between: ranking a class more is never wrong.
    unsigned Nodes = 0;
    bool Measuring = true, ReadBest = true, ReadWorst = true;
    bool Own = false;  // at this node every entry is a class of its own, in file order (see PickStart)
    std::vector<std::uint32_t> LoOver, HiOver;
    // Groups of entries a few games above the grouping depth (see Above): while Grouped,
    // the grouping nodes below group these rather than every entry. Each has its slot there
    // (the key of the hashed GroupOfSlot, whose places in use are GroupUsed), one of its
    // entries, its size, the picks of every game left there (as name ids, G - AboveDepth a
    // group), the lowest best and the highest worst rank its entries may take from below
    // (started at the worst best and the best worst they had), its class at the grouping
    // node being walked, and its part of first place from the nodes below (place + 1 in
    // GroupSums, 0 for none), which the contenders among its entries take back.
    bool Grouped = false;
    std::vector<std::uint32_t> GroupSlot, GroupOfSlot, GroupUsed, GroupRep, GroupSize, GroupLow, GroupHigh, GroupClass,
        GroupCredit;
    std::vector<std::uint8_t> GroupPicks;
    FirstPlaceSums GroupSums;
    std::vector<std::uint32_t> GroupCode;  // what a pick adds to a slot there, 256 a game
  };

  bool Keep = false;  // the threads keep copies of every entry's total and class
  // For a small pool, the entries that picked each name in each game walked by class, in
  // file order (PickStart: 257 places a game, by name id): where every entry of a node is
  // a class of its own, in file order, these are the lists of the classes of each option,
  // the same at every node, so the node need not make its own.
  std::vector<std::uint32_t> PickStart, PickList;
  void ListPickers() {
    const std::size_t R = G - D;
    PickStart.assign(R * 257, 0);
    PickList.resize(R * N);
    for (std::size_t I = 0; I < R; ++I) {
      std::uint32_t* St = PickStart.data() + I * 257;
      const std::uint8_t* Col = Cols.data() + (D + I) * N;
      for (std::uint32_t X = 0; X < N; ++X) ++St[Col[X] + 1u];
      for (std::size_t Id = 1; Id < 257; ++Id) St[Id] += St[Id - 1];
      std::vector<std::uint32_t> At(St, St + 256);
      for (std::uint32_t X = 0; X < N; ++X) PickList[I * N + At[Col[X]]++] = X;
    }
  }
  // What the copies take an entry a thread: its total and class (4 bytes each), and its
  // least and most below a grouping node (2 each).
  static constexpr std::uint64_t CopyBytes = 12;

  void Start(Thread& Th) const {
    Th.W = T.Winner;
    Th.Depth = D;
    if (Keep) {
      Th.S = P.Entries.Base;
      Th.Class.resize(N);
      Th.EntryLo.resize(N);
      Th.EntryHi.resize(N);
    }
    Th.Code.assign(MostGrouped * 256, 0);
    Th.Block.resize(SlotBlock);
    Th.Block16.resize(SlotBlock);
    Th.Places = HashPlaces() ? HashPlaces() : SlotCap > ClassSlots ? WidePlaces : 0;
    Th.ClassOfSlot.assign(Th.Places ? Th.Places : ClassSlots, 0);
    Th.Sums.StartSparse(Req.SwingGames.size());
    Th.ClassSums.Start(0, Req.SwingGames.size());
  }

  std::uint64_t Next(std::uint64_t Weight, int Team, int Other) const {
    return Rated ? Times(Weight, Od.Prob[Team][Other]) : 1;
  }

  // The pickers of Id in game J gain Delta in the totals a small pool keeps.
  void Add(Thread& Th, std::size_t J, std::uint8_t Id, std::int32_t Delta) const {
    if (Delta != 0 && !Th.S.empty()) Step(Cols.data() + J * N, N, Id, Delta, 0, 0, Th.S.data(), Th.S.data());
  }

  // Every outcome below the node at depth J whose outcome indices start at First.
  void Walk(Thread& Th, std::size_t J, std::uint64_t First, std::uint64_t Weight, std::uint64_t Lo, std::uint64_t Hi) const {
    const Uint128 Size = static_cast<Uint128>(1) << (G - J);
    if (First >= Hi || First + Size <= Lo) return;
    if (J == Th.Depth) {
      if (Th.Grouped)
        GroupGroups(Th, First, Weight, Lo, Hi);
      else
        Group(Th, First, Weight, Lo, Hi);
      return;
    }
    if (J == AboveDepth && !Th.Grouped && Above(Th, J)) {
      Walk(Th, J, First, Weight, Lo, Hi);
      Below(Th, J);
      return;
    }
    const int Game = T.Open[J];
    const int Sides[2] = {T.Side(Game, 0, Th.W), T.Side(Game, 1, Th.W)};
    const std::int32_t W = Th.S.empty() ? 0 : T.Weight(Game);
    const std::uint64_t Half = static_cast<std::uint64_t>(Size / 2);
    int Held = -1;
    for (int Side = 0; Side < 2; ++Side) {
      const std::uint64_t Child = First + static_cast<std::uint64_t>(Side) * Half;
      if (Child >= Hi || Child + static_cast<Uint128>(Half) <= Lo) continue;
      Th.W[Game] = Sides[Side];
      if (Held >= 0 && W != 0)
        Step(Cols.data() + J * N, N, T.NameId[Sides[Side]], W, T.NameId[Sides[Held]], -W, Th.S.data(), Th.S.data());
      else
        Add(Th, J, T.NameId[Sides[Side]], W);
      Held = Side;
      Walk(Th, J + 1, Child, Next(Weight, Sides[Side], Sides[1 - Side]), Lo, Hi);
    }
    if (Held >= 0) Add(Th, J, T.NameId[Sides[Held]], -W);
    Th.W[Game] = NoTeam;
  }

  // How entries are grouped at a node: each grouped game's live names there, numbered
  // from 1 (a pick of any other name earns nothing below), and a class's slot is its total
  // less Low plus each game's number times that game's radix.
  // Held in place (no allocation at each of a small pool's millions of nodes).
  static constexpr std::size_t MostGrouped = 16;  // the most games walked by class
  struct Grouping {
    std::array<std::array<std::uint8_t, 256>, MostGrouped> Option;
    std::array<std::array<std::uint8_t, 64>, MostGrouped> Ids;  // each game's live name ids, by number less 1
    std::array<std::uint32_t, MostGrouped> Radix;
    std::array<std::uint8_t, MostGrouped> Options;  // each grouped game's numbers in use, 0 (no live pick) included
    std::uint64_t Stride = 0;  // the slots in use; 0 when more than the table holds
  };
  // The places of the hashed table; 0 when the slots index the table directly.
  std::size_t HashPlaces() const {
    std::size_t Places = 1024;
    while (Places < 4ull * N && Places < ClassSlots) Places *= 2;
    return Places < ClassSlots ? Places : 0;
  }
  Grouping Plan(const Outcome& W, std::size_t Depth) const { return Plan(W, Depth, SlotCap); }
  Grouping Plan(const Outcome& W, std::size_t Depth, std::uint64_t SlotCap) const {
    const std::size_t R = G - Depth;
    const Masks Live = CanWinUnder(W);
    Grouping Gr;
    std::uint64_t Stride = static_cast<std::uint64_t>(High - Low) + 1;
    for (std::size_t I = 0; I < R; ++I) {
      Gr.Option[I].fill(0);
      std::uint8_t Next = 1;
      for (std::uint64_t Bits = Live[T.Open[Depth + I]]; Bits; Bits &= Bits - 1) {
        const std::uint8_t Id = T.NameId[__builtin_ctzll(Bits)];
        if (!Gr.Option[I][Id]) {
          Gr.Ids[I][Next - 1] = Id;
          Gr.Option[I][Id] = Next++;
        }
      }
      Gr.Options[I] = Next;
      Gr.Radix[I] = static_cast<std::uint32_t>(std::min<std::uint64_t>(Stride, SlotCap));
      Stride = std::min<std::uint64_t>(Stride * Next, SlotCap + 1);
    }
    Gr.Stride = Stride > SlotCap ? 0 : Stride;
    return Gr;
  }
  // An entry's slot at the node at Depth under the winners W is its total there less Low
  // (kept in S, or its recorded total plus the weight of each game above the node whose
  // winner it picked), plus each grouped game's number for its pick times that game's
  // radix. Code holds those numbers times the radix, 256 a grouped game.
  void Codes(const Grouping& Gr, std::size_t Depth, std::uint32_t* Code) const {
    std::fill(Code, Code + (G - Depth) * 256, 0u);
    if (!Gr.Stride) return;  // the slot is then the total alone
    for (std::size_t I = 0; I < G - Depth; ++I)
      for (std::uint32_t O = 1; O < Gr.Options[I]; ++O) Code[I * 256 + Gr.Ids[I][O - 1]] = O * Gr.Radix[I];
  }
  // The slots of the entries from X0 on, Count of them, into Slot; without S, the games
  // above the node are scored in 16 bits into Total16 first, every game in one pass over
  // the block; without Code (each entry a class of its own), the slot is the total alone.
  // Locals throughout, since a store through Slot could otherwise be taken to change the
  // walk's own members.
  void SlotsOf(const Outcome& W, std::size_t Depth, const std::int32_t* S, const std::uint32_t* Code,
               std::uint32_t X0, std::uint32_t Count, std::uint32_t* Slot, std::uint16_t* Total16) const {
    const std::size_t Games = G;
    const std::uint32_t Entries = N;
    if (S) {
      const std::uint32_t Less = static_cast<std::uint32_t>(Low);
      for (std::uint32_t X = 0; X < Count; ++X) Slot[X] = static_cast<std::uint32_t>(S[X0 + X]) - Less;
    } else {
      std::uint8_t Ids[GameCount];
      std::uint16_t Weights[GameCount];
      for (std::size_t J = 0; J < Depth; ++J) {
        Ids[J] = T.NameId[W[T.Open[J]]];
        Weights[J] = static_cast<std::uint16_t>(T.Weight(T.Open[J]));
      }
      Score(Cols.data() + X0, Entries, Depth, Ids, Weights, Base16.data() + X0, Count, Total16);
      for (std::uint32_t X = 0; X < Count; ++X) Slot[X] = Total16[X];
    }
    if (!Code) return;
    // Two games a pass over the block: a slot is stored once for both, and the stores of
    // one pass wait less on the loads of the next.
    const std::uint8_t* Col = Cols.data() + X0 + Depth * Entries;
    std::size_t J = Depth;
    for (; J + 2 <= Games; J += 2, Col += 2 * Entries, Code += 512) {
      const std::uint8_t* Next = Col + Entries;
      for (std::uint32_t X = 0; X < Count; ++X) Slot[X] += Code[Col[X]] + Code[256 + Next[X]];
    }
    if (J < Games)
      for (std::uint32_t X = 0; X < Count; ++X) Slot[X] += Code[Col[X]];
  }
  // The same for the entries Index[0] to Index[Count - 1], from their totals in S.
  void SlotsOf(std::size_t Depth, const std::int32_t* S, const std::uint32_t* Code, const std::uint32_t* Index,
               std::uint32_t Count, std::uint32_t* Slot) const {
    const std::size_t Games = G;
    const std::uint32_t Entries = N;
    const std::uint32_t Less = static_cast<std::uint32_t>(Low);
    for (std::uint32_t X = 0; X < Count; ++X) Slot[X] = static_cast<std::uint32_t>(S[Index[X]]) - Less;
    const std::uint8_t* Col = Cols.data() + Depth * Entries;
    for (std::size_t J = Depth; J < Games; ++J, Col += Entries, Code += 256)
      for (std::uint32_t X = 0; X < Count; ++X) Slot[X] += Code[Col[Index[X]]];
  }

  // The classes of the entries at the node at Depth under the winners W, grouped by the
  // plan Gr: every one, counted in a bitmap, where the slots fit the table of classes; else
  // hashed, up to Most (more than Most where there are more).
  std::size_t CountClasses(const Grouping& Gr, const Outcome& W, std::size_t Depth, std::size_t Most) const {
    const bool Wide = Gr.Stride > ClassSlots;
    std::vector<std::uint32_t> Code(MostGrouped * 256), Slot(SlotBlock);
    std::vector<std::uint16_t> Slot16(SlotBlock);
    std::vector<bool> Seen(Wide ? 0 : ClassSlots);
    std::size_t Places = 1024;
    while (Wide && Places < 2 * Most) Places *= 2;  // at most half full
    std::vector<std::uint32_t> Table(Wide ? Places : 0), Keys, Used;
    SlotTable Hashed(Table.data(), Places, true, Most, Keys, Used);
    Codes(Gr, Depth, Code.data());
    std::size_t Classes = 0;
    for (std::uint32_t X0 = 0; X0 < N; X0 += SlotBlock) {
      const std::uint32_t Count = std::min<std::uint32_t>(SlotBlock, N - X0);
      SlotsOf(W, Depth, nullptr, Code.data(), X0, Count, Slot.data(), Slot16.data());
      if (!Wide) {
        for (std::uint32_t B = 0; B < Count; ++B)
          if (!Seen[Slot[B]]) Seen[Slot[B]] = true, ++Classes;
        continue;
      }
      for (std::uint32_t B = 0; B < Count; ++B)
        if (!Hashed.Find(Slot[B])) return Most + 1;
      Classes = Used.size();
    }
    return Classes;
  }

  // Which entries the walk of the classes below the grouping node at depth J needs (with
  // the totals kept). An entry's rank there is at least 1 + the entries whose least below
  // is above its most, and at most 1 + the others whose most is above its least; where
  // neither bound can better the finishes it has had, no finish of its can change below
  // (bests only fall and worsts only rise as the threads go on, so what holds against the
  // finishes read now holds against the final ones). The others are needy, and their
  // least and most span the window [RankLow, RankHigh]. The walk then needs only the
  // entries that may be first (whose most reaches the highest least) and those whose least
  // and most meet the window, the needy among them: the entries whose least is above the
  // window are above every total in it throughout, and those whose most is below it never
  // are. Only gets the entries needed and Overhead the entries above the window left out;
  // false when too many are needed for the narrowing to pay.
  bool Narrow(Thread& Th, std::size_t J) const {
    const Masks Live = CanWinUnder(Th.W);
    const std::size_t Left = G - J;
    // What a pick adds to an entry's most (Up) and takes from its least (Down) in each game
    // left, in 16 bits (every total of the pool spans at most WidestRange).
    std::int16_t Up[MostGrouped][256], Down[MostGrouped][256];
    bool Falls = false;  // some game left takes points away
    for (std::size_t I = 0; I < Left; ++I) {
      const int Game = T.Open[J + I];
      const std::int32_t W = T.Weight(Game);
      std::fill(Up[I], Up[I] + 256, 0);
      std::fill(Down[I], Down[I] + 256, 0);
      Falls |= W < 0;
      for (std::uint64_t Bits = Live[Game]; Bits; Bits &= Bits - 1)
        (W < 0 ? Down : Up)[I][T.NameId[__builtin_ctzll(Bits)]] = static_cast<std::int16_t>(W);
    }
    const std::size_t Values = static_cast<std::size_t>(High - Low) + 2;
    std::uint16_t* ELo = Th.EntryLo.data();
    std::uint16_t* EHi = Th.EntryHi.data();
    const std::int32_t* S = Th.S.data();
    for (std::uint32_t X = 0; X < N; ++X) ELo[X] = EHi[X] = static_cast<std::uint16_t>(S[X] - Low);
    // A game at a time, so that each pass reads one column in order.
    for (std::size_t I = 0; I < Left; ++I) {
      const std::uint8_t* Col = Cols.data() + (J + I) * N;
      const std::int16_t* U = Up[I];
      for (std::uint32_t X = 0; X < N; ++X) EHi[X] = static_cast<std::uint16_t>(EHi[X] + U[Col[X]]);
      if (Falls) {
        const std::int16_t* Dn = Down[I];
        for (std::uint32_t X = 0; X < N; ++X) ELo[X] = static_cast<std::uint16_t>(ELo[X] + Dn[Col[X]]);
      }
    }
    // The counts at each total in four tables, entries taken in turn, so that an entry
    // need not wait on the count the entry before it raised; then added up.
    Th.LoOver.assign(4 * Values, 0);
    Th.HiOver.assign(4 * Values, 0);
    std::uint16_t MaxLo = 0;
    for (std::uint32_t X = 0; X < N; ++X) {
      const std::size_t Part = (X & 3) * Values;
      ++Th.LoOver[Part + ELo[X]];
      ++Th.HiOver[Part + EHi[X]];
      MaxLo = std::max(MaxLo, ELo[X]);
    }
    for (std::vector<std::uint32_t>* A : {&Th.LoOver, &Th.HiOver}) {
      std::uint32_t* C = A->data();
      for (std::size_t V = 0; V < Values; ++V) C[V] += C[Values + V] + C[2 * Values + V] + C[3 * Values + V];
      A->resize(Values);
    }
    CountAbove(Th.LoOver);
    CountAbove(Th.HiOver);
    const std::uint32_t* LoOver = Th.LoOver.data();
    const std::uint32_t* HiOver = Th.HiOver.data();
    std::int32_t RankLow = INT32_MAX, RankHigh = -1;  // less Low; none needy: no window
    for (std::uint32_t X = 0; X < N; ++X) {
      const std::uint32_t BestHere = 1 + LoOver[EHi[X]];
      const std::uint32_t WorstHere = 1 + HiOver[ELo[X]] - (EHi[X] > ELo[X]);
      if (BestHere < Best[X].load(std::memory_order_relaxed) || WorstHere > Worst[X].load(std::memory_order_relaxed)) {
        RankLow = std::min<std::int32_t>(RankLow, ELo[X]);
        RankHigh = std::max<std::int32_t>(RankHigh, EHi[X]);
      }
    }
    Th.Only.clear();
    Th.Overhead = 0;
    for (std::uint32_t X = 0; X < N; ++X)
      if (EHi[X] >= MaxLo || (ELo[X] <= RankHigh && EHi[X] >= RankLow))
        Th.Only.push_back(X);
      else if (ELo[X] > RankHigh)
        ++Th.Overhead;
    Th.RankLow = RankLow == INT32_MAX ? INT32_MAX : RankLow + Low;
    Th.RankHigh = RankHigh + Low;
    return Th.Only.size() * 4 <= std::size_t{N} * 3;
  }

  // A grouping node's table of classes by slot, the thread's own, for slots up to Stride.
  // A hashed table filled past a fourth of its places (a node with far more classes than the
  // one counted when the depth was chosen) is let go of, and the node grouped a game further
  // down instead (see Deeper). With no game left below (Last), a node's slot is its total
  // alone, and the table is never hashed.
  static SlotTable ClassTable(Thread& Th, std::uint64_t Stride, bool Last) {
    const bool Hashed = Th.Places && Stride > Th.Places;
    return SlotTable(Th.ClassOfSlot.data(), Th.Places, Hashed, Hashed && !Last ? Th.Places / 4 : SIZE_MAX,
                     Th.SlotOfClass, Th.Used);
  }
  // A grouping node begun: its plan, with no class yet.
  Grouping Begin(Thread& Th) const {
    const Grouping Gr = Plan(Th.W, Th.Depth);
    Codes(Gr, Th.Depth, Th.Code.data());
    Th.Used.clear();
    Th.SlotOfClass.clear();
    Th.Rep.clear();
    Th.CCount.clear();
    Th.CS.clear();
    Th.MaxBest.clear();
    Th.MinWorst.clear();
    return Gr;
  }
  // A node whose classes overflowed the table, grouped a game further down instead, at each
  // of its two branches.
  void Deeper(Thread& Th, SlotTable& Table, std::uint64_t First, std::uint64_t Weight, std::uint64_t Lo,
              std::uint64_t Hi) const {
    Table.Clear();
    const std::size_t Depth = Th.Depth;
    ++Th.Depth;
    Walk(Th, Depth, First, Weight, Lo, Hi);
    --Th.Depth;
  }
  // The node's classes walked below it, each left with its ranks and part of first place.
  void WalkNode(Thread& Th, const Grouping& Gr, std::uint64_t First, std::uint64_t Weight, std::uint64_t Lo,
                std::uint64_t Hi) const {
    const std::size_t Classes = Th.CS.size();
    Th.CBest.assign(Classes, UINT32_MAX);
    Th.CWorst.assign(Classes, 0);
    Th.CreditOf.assign(Classes, 0);
    Th.ClassSums.Grow(0);
    Prepare(Th, Gr);
    WalkClasses(Th, Gr, First, Weight, Lo, Hi);
  }

  // At the grouping node: the classes, their walk, and each entry's ranks from its class.
  void Group(Thread& Th, std::uint64_t First, std::uint64_t Weight, std::uint64_t Lo, std::uint64_t Hi) const {
    const std::size_t Depth = Th.Depth, R = G - Depth;
    const Grouping Gr = Begin(Th);
    const std::uint64_t Stride = Gr.Stride;
    SlotTable Table = ClassTable(Th, Stride, Depth == G);
    // Every entry's class, found from its slot a block at a time (each entry its own class
    // when the slots are more than the table holds), with the best and worst ranks its
    // entries have had so far. Where narrowed, only the entries in Only, by their place
    // there: X0 and B then count places, not entries.
    const std::uint32_t Totals = R ? Gr.Radix[0] : static_cast<std::uint32_t>(Stride);
    std::uint32_t* Slot = Th.Block.data();
    // A small pool's walk (with the copies kept) first narrows the entries to group.
    // Where narrowing keeps failing (a pool whose entries' finishes stay open over most
    // totals), it is tried at ever fewer nodes, down to one in 64, and at every node again
    // once it succeeds.
    bool Try = Keep;
    if (Try && Th.NarrowSkip) --Th.NarrowSkip, Try = false;
    const bool Listed = Try && Narrow(Th, Depth);
    if (Try) {
      Th.NarrowMisses = Listed ? 0 : std::min(Th.NarrowMisses + 1, 6u);
      Th.NarrowSkip = (1u << Th.NarrowMisses) - 1;
    }
    if (!Listed) Th.Overhead = 0, Th.RankLow = INT32_MIN, Th.RankHigh = INT32_MAX;
    Th.Measuring = Th.Nodes++ % 16 == 0;
    const bool ReadBest = Th.Measuring || Th.ReadBest, ReadWorst = Th.Measuring || Th.ReadWorst;
    const std::uint32_t* Only = Th.Only.data();
    const std::uint32_t Grouped = Listed ? static_cast<std::uint32_t>(Th.Only.size()) : N;
    bool Overflow = false;
    for (std::uint32_t X0 = 0; X0 < Grouped; X0 += SlotBlock) {
      const std::uint32_t Count = std::min<std::uint32_t>(SlotBlock, Grouped - X0);
      if (Listed)
        SlotsOf(Depth, Th.S.data(), Th.Code.data(), Only + X0, Count, Slot);
      else
        SlotsOf(Th.W, Depth, Th.S.empty() ? nullptr : Th.S.data(), Stride ? Th.Code.data() : nullptr, X0, Count, Slot,
                Th.Block16.data());
      // The block's classes first, then what they hold (through pointers that no longer
      // move).
      for (std::uint32_t B = 0; B < Count; ++B) {
        const std::uint32_t Sl = Slot[B];
        const std::uint32_t Class = Stride ? Table.Find(Sl) : X0 + B + 1;
        if (!Class) {
          Overflow = true;
          break;
        }
        if (Class > Th.CS.size()) {
          Th.Rep.push_back(Listed ? Only[X0 + B] : X0 + B);
          Th.CS.push_back(static_cast<std::int32_t>(Stride ? Sl % Totals : Sl) + Low);
        }
        Slot[B] = Class - 1;
      }
      if (Overflow) break;
      const std::size_t Classes = Th.CS.size();
      Th.CCount.resize(Classes, 0);
      Th.MaxBest.resize(Classes, ReadBest ? 0 : UINT32_MAX);
      Th.MinWorst.resize(Classes, ReadWorst ? UINT32_MAX : 0);
      std::uint32_t* CCount = Th.CCount.data();
      std::uint32_t* MaxBest = Th.MaxBest.data();
      std::uint32_t* MinWorst = Th.MinWorst.data();
      if (!Th.Class.empty()) std::copy(Slot, Slot + Count, Th.Class.data() + X0);
      for (std::uint32_t B = 0; B < Count; ++B) {
        const std::uint32_t K = Slot[B];
        ++CCount[K];
        const std::uint32_t X = Listed ? Only[X0 + B] : X0 + B;
        if (ReadBest) MaxBest[K] = std::max(MaxBest[K], Best[X].load(std::memory_order_relaxed));
        if (ReadWorst) MinWorst[K] = std::min(MinWorst[K], Worst[X].load(std::memory_order_relaxed));
      }
    }
    if (Overflow) return Deeper(Th, Table, First, Weight, Lo, Hi);
    Th.Own = !Stride && !Listed && !PickStart.empty() && Depth == D;
    WalkNode(Th, Gr, First, Weight, Lo, Hi);
    // Each entry takes its class's ranks and part of first place (a large pool's slots found
    // again from the picks).
    const std::uint32_t* CBest = Th.CBest.data();
    const std::uint32_t* CWorst = Th.CWorst.data();
    const std::uint32_t* CreditOf = Th.CreditOf.data();
    for (std::uint32_t X0 = 0; X0 < Grouped; X0 += SlotBlock) {
      const std::uint32_t Count = std::min<std::uint32_t>(SlotBlock, Grouped - X0);
      if (!Th.Class.empty()) {
        std::copy(Th.Class.data() + X0, Th.Class.data() + X0 + Count, Slot);
      } else {
        SlotsOf(Th.W, Depth, nullptr, Th.Code.data(), X0, Count, Slot, Th.Block16.data());
        for (std::uint32_t B = 0; B < Count; ++B) Slot[B] = Stride ? Table.Of(Slot[B]) : X0 + B;
      }
      for (std::uint32_t B = 0; B < Count; ++B) {
        const std::uint32_t X = Listed ? Only[X0 + B] : X0 + B, K = Slot[B];
        Lower(Best[X], CBest[K]);
        Raise(Worst[X], CWorst[K]);
        // Only a contender is ever first.
        if (CreditOf[K])
          Th.Sums.AddLeader(Th.Sums.SlotFor(static_cast<std::size_t>(Cn.Of[X])), Th.ClassSums, CreditOf[K] - 1);
      }
    }
    Table.Clear();
  }

  // At the node at depth J (AboveDepth): the entries that score alike in every outcome
  // below it (the same total and the same live picks in every game left) made groups,
  // which the nodes below group in place of the entries. False, with nothing kept, where
  // the slots there do not fit 32 bits or the groups would fill more than half the table.
  bool Above(Thread& Th, std::size_t J) const {
    const Grouping Gr = Plan(Th.W, J, WideSlots);
    if (!Gr.Stride) return false;
    const std::size_t Left = G - J;
    Th.GroupCode.resize(MostGrouped * 256);
    Codes(Gr, J, Th.GroupCode.data());
    Th.GroupOfSlot.resize(AbovePlaces);  // empty: Below clears the places it used
    SlotTable Table = GroupTable(Th);
    Th.GroupRep.clear();
    Th.GroupSize.clear();
    Th.GroupLow.clear();
    Th.GroupHigh.clear();
    Th.GroupPicks.clear();
    Th.GroupCredit.clear();
    Th.GroupSums.Start(0, Req.SwingGames.size());
    for (auto* V : {&Th.GroupSlot, &Th.GroupUsed, &Th.GroupRep, &Th.GroupSize, &Th.GroupLow, &Th.GroupHigh, &Th.GroupCredit})
      V->reserve(AbovePlaces / 4);  // the groups counted at one such node, or a few more
    Th.GroupPicks.reserve(AbovePlaces / 4 * Left);
    std::uint32_t* Slot = Th.Block.data();
    for (std::uint32_t X0 = 0; X0 < N; X0 += SlotBlock) {
      const std::uint32_t Count = std::min<std::uint32_t>(SlotBlock, N - X0);
      SlotsOf(Th.W, J, nullptr, Th.GroupCode.data(), X0, Count, Slot, Th.Block16.data());
      for (std::uint32_t B = 0; B < Count; ++B) {
        const std::uint32_t X = X0 + B, K = Table.Find(Slot[B]);
        if (!K) {
          Table.Clear();
          return false;
        }
        if (K > Th.GroupRep.size()) {
          Th.GroupRep.push_back(X);
          Th.GroupSize.push_back(0);
          Th.GroupLow.push_back(0);
          Th.GroupHigh.push_back(UINT32_MAX);
          Th.GroupCredit.push_back(0);
          for (std::size_t I = 0; I < Left; ++I) Th.GroupPicks.push_back(Cols[(J + I) * N + X]);
        }
        ++Th.GroupSize[K - 1];
        Th.GroupLow[K - 1] = std::max(Th.GroupLow[K - 1], Best[X].load(std::memory_order_relaxed));
        Th.GroupHigh[K - 1] = std::min(Th.GroupHigh[K - 1], Worst[X].load(std::memory_order_relaxed));
      }
    }
    Th.Grouped = true;
    return true;
  }
  // The thread's table of groups: hashed, at most half full.
  SlotTable GroupTable(Thread& Th) const {
    return SlotTable(Th.GroupOfSlot.data(), AbovePlaces, true, AbovePlaces / 2, Th.GroupSlot, Th.GroupUsed);
  }

  // Back at the node at depth J once every node below is walked: each entry takes its
  // group's finishes (its slot found again from the picks).
  void Below(Thread& Th, std::size_t J) const {
    Th.Grouped = false;
    SlotTable Table = GroupTable(Th);
    const std::uint32_t* Low = Th.GroupLow.data();
    const std::uint32_t* High = Th.GroupHigh.data();
    std::uint32_t* Slot = Th.Block.data();
    for (std::uint32_t X0 = 0; X0 < N; X0 += SlotBlock) {
      const std::uint32_t Count = std::min<std::uint32_t>(SlotBlock, N - X0);
      SlotsOf(Th.W, J, nullptr, Th.GroupCode.data(), X0, Count, Slot, Th.Block16.data());
      for (std::uint32_t B = 0; B < Count; ++B) {
        const std::uint32_t K = Table.Of(Slot[B]), X = X0 + B;
        Lower(Best[X], Low[K]);
        Raise(Worst[X], High[K]);
        // Only a contender is ever first.
        if (const std::uint32_t Credit = Th.GroupCredit[K])
          Th.Sums.AddLeader(Th.Sums.SlotFor(static_cast<std::size_t>(Cn.Of[X])), Th.GroupSums, Credit - 1);
      }
    }
    Table.Clear();
  }

  // At the grouping node, while the entries are held in groups: Group, over the groups.
  void GroupGroups(Thread& Th, std::uint64_t First, std::uint64_t Weight, std::uint64_t Lo, std::uint64_t Hi) const {
    const std::size_t Depth = Th.Depth, R = G - Depth;
    const Grouping Gr = Begin(Th);
    const std::uint64_t Stride = Gr.Stride;
    SlotTable Table = ClassTable(Th, Stride, Depth == G);
    const std::uint32_t Totals = R ? Gr.Radix[0] : static_cast<std::uint32_t>(Stride);
    // What a group's picks add to its total in the games between its node and this one,
    // and to its slot in the games left.
    const std::size_t Decided = Depth - AboveDepth, Left = G - AboveDepth;
    std::uint8_t Won[GameCount];
    std::int32_t Gain[GameCount];
    for (std::size_t I = 0; I < Decided; ++I) {
      const int Game = T.Open[AboveDepth + I];
      Won[I] = T.NameId[Th.W[Game]];
      Gain[I] = T.Weight(Game);
    }
    const std::uint32_t* Code = Th.Code.data();
    const std::size_t Groups = Th.GroupRep.size();
    Th.GroupClass.resize(Groups);
    for (std::size_t K = 0; K < Groups; ++K) {
      const std::uint8_t* Pick = Th.GroupPicks.data() + K * Left;
      // The group's slot is its total there less Low plus its games' numbers times their
      // radixes, the first of which is the span of the totals.
      std::int32_t Total = static_cast<std::int32_t>(Th.GroupSlot[K] % static_cast<std::uint32_t>(High - Low + 1)) + Low;
      for (std::size_t I = 0; I < Decided; ++I) Total += Pick[I] == Won[I] ? Gain[I] : 0;
      std::uint32_t Sl = static_cast<std::uint32_t>(Total - Low);
      if (Stride)
        for (std::size_t I = 0; I < R; ++I) Sl += Code[I * 256 + Pick[Decided + I]];
      const std::uint32_t Class = Stride ? Table.Find(Sl) : static_cast<std::uint32_t>(K) + 1;
      if (!Class) return Deeper(Th, Table, First, Weight, Lo, Hi);
      if (Class > Th.CS.size()) {
        Th.Rep.push_back(Th.GroupRep[K]);
        Th.CS.push_back(static_cast<std::int32_t>(Stride ? Sl % Totals : Sl) + Low);
        Th.CCount.push_back(0);
        Th.MaxBest.push_back(0);
        Th.MinWorst.push_back(UINT32_MAX);
      }
      const std::uint32_t C = Class - 1;
      Th.GroupClass[K] = C;
      Th.CCount[C] += Th.GroupSize[K];
      Th.MaxBest[C] = std::max(Th.MaxBest[C], Th.GroupLow[K]);
      Th.MinWorst[C] = std::min(Th.MinWorst[C], Th.GroupHigh[K]);
    }
    Th.Overhead = 0, Th.RankLow = INT32_MIN, Th.RankHigh = INT32_MAX;
    Th.Own = false;
    Th.Measuring = false;  // the shared finishes are read only where every entry is grouped
    WalkNode(Th, Gr, First, Weight, Lo, Hi);
    // Each group takes its class's ranks and part of first place.
    FirstPlaceSums& Sums = Th.GroupSums;
    for (std::size_t K = 0; K < Groups; ++K) {
      const std::uint32_t C = Th.GroupClass[K];
      Th.GroupLow[K] = std::min(Th.GroupLow[K], Th.CBest[C]);
      Th.GroupHigh[K] = std::max(Th.GroupHigh[K], Th.CWorst[C]);
      if (const std::uint32_t Credit = Th.CreditOf[C]) {
        std::uint32_t& Own = Th.GroupCredit[K];
        if (!Own) {
          Sums.Grow(Sums.Counts.size() + 1);
          Own = static_cast<std::uint32_t>(Sums.Counts.size());
        }
        Sums.AddLeader(Own - 1, Th.ClassSums, Credit - 1);
      }
    }
    Table.Clear();
  }

  // Each grouped game's classes by option, from each class's option in To and the counts
  // of each option in Sp (made the starts of each option's classes here).
  void MakeLists(Thread& Th, const Grouping& Gr, std::uint8_t* const* To, std::uint32_t* const* Sp) const {
    const std::size_t R = G - Th.Depth;
    const std::size_t Classes = Th.CS.size();
    std::uint32_t* At[GameCount];
    Th.At.resize(R * 257);
    for (std::size_t I = 0; I < R; ++I) {
      for (std::size_t O = 1; O <= Gr.Options[I]; ++O) Sp[I][O] += Sp[I][O - 1];
      At[I] = Th.At.data() + I * 257;
      std::copy(Sp[I], Sp[I] + Gr.Options[I] + 1u, At[I]);
      Th.List[I].resize(Classes);
    }
    std::uint32_t* L[GameCount];
    for (std::size_t I = 0; I < R; ++I) L[I] = Th.List[I].data();
    for (std::size_t K = 0; K < Classes; ++K)
      for (std::size_t I = 0; I < R; ++I) L[I][At[I][To[I][K]]++] = static_cast<std::uint32_t>(K);
  }

  // Before the walk of the classes: each grouped game's classes by the option they
  // picked, so that a winner moves only its own pickers; how many entries are at each
  // total, kept as they move; and which classes to rank. A class is ranked only when its
  // rank below here can be better than the best, or worse than the worst, that its entries
  // have had so far, bounded by the least and the most it can total below against the
  // least and most of the others (first place is found from the totals, not the ranks);
  // it is a candidate for first when its most reaches the highest least.
  //
  // The loops over the classes take every grouped game in one pass, so that the counts of
  // the different games, few and often the same, do not wait on one another.
  void Prepare(Thread& Th, const Grouping& Gr) const {
    const std::size_t R = G - Th.Depth;
    const std::size_t Classes = Th.CS.size();
    const std::uint32_t Count = N;
    Th.Lo.resize(Classes);
    Th.Hi.resize(Classes);
    const std::uint8_t* C[GameCount];
    std::int32_t Gain[GameCount];
    for (std::size_t I = 0; I < R; ++I) {
      C[I] = Cols.data() + (Th.Depth + I) * Count;
      Gain[I] = T.Weight(T.Open[Th.Depth + I]);
    }
    // Each class's live picks (from one of its entries), the most and the least it can
    // still total, and the classes of each option.
    const std::uint32_t* Rep = Th.Rep.data();
    const std::int32_t* CS = Th.CS.data();
    std::int32_t* Lo = Th.Lo.data();
    std::int32_t* Hi = Th.Hi.data();
    if (Th.Own) {
      // The lists are the pickers' (see PickStart): only the least and the most, a game at
      // a time, from what a pick of each name adds to the most (or takes from the least).
      std::copy(CS, CS + Classes, Lo);
      std::copy(CS, CS + Classes, Hi);
      std::int32_t Adds[256];
      for (std::size_t I = 0; I < R; ++I) {
        if (Gain[I] == 0) continue;
        std::fill(Adds, Adds + 256, 0);
        for (std::uint8_t O = 1; O < Gr.Options[I]; ++O) Adds[Gr.Ids[I][O - 1]] = Gain[I];
        std::int32_t* To = Gain[I] < 0 ? Lo : Hi;
        const std::uint8_t* Col = C[I];
        for (std::size_t K = 0; K < Classes; ++K) To[K] += Adds[Col[K]];
      }
    } else {
      Th.Start.resize(R);
      Th.List.resize(R);
      Th.CCols.resize(R * Classes);
      std::uint8_t* To[GameCount];
      std::uint32_t* Sp[GameCount];
      for (std::size_t I = 0; I < R; ++I) {
        To[I] = Th.CCols.data() + I * Classes;
        Th.Start[I].assign(Gr.Options[I] + 1u, 0);
        Sp[I] = Th.Start[I].data();
      }
      for (std::size_t K = 0; K < Classes; ++K) {
        const std::uint32_t X = Rep[K];
        std::int32_t L = CS[K], H = CS[K];
        for (std::size_t I = 0; I < R; ++I) {
          const std::uint8_t O = Gr.Option[I][C[I][X]];
          To[I][K] = O;
          ++Sp[I][O + 1u];
          const std::int32_t W = O ? Gain[I] : 0;
          (W < 0 ? L : H) += W;
        }
        Lo[K] = L;
        Hi[K] = H;
      }
      MakeLists(Th, Gr, To, Sp);
    }
    const std::size_t Values = static_cast<std::size_t>(High - Low) + 2;
    Th.LoAbove.assign(Values, 0);
    Th.HiAbove.assign(Values, 0);
    Th.Hist.assign(Values, 0);
    Th.Above.resize(Values);  // written where it is read, between the span's ends
    std::int32_t MaxLo = INT32_MIN;
    for (std::size_t K = 0; K < Classes; ++K) {
      Th.LoAbove[static_cast<std::size_t>(Th.Lo[K] - Low)] += Th.CCount[K];
      Th.HiAbove[static_cast<std::size_t>(Th.Hi[K] - Low)] += Th.CCount[K];
      Th.Hist[static_cast<std::size_t>(Th.CS[K] - Low)] += Th.CCount[K];
      MaxLo = std::max(MaxLo, Th.Lo[K]);
    }
    CountAbove(Th.LoAbove);
    CountAbove(Th.HiAbove);
    // Each class is written to every list and kept in each by counting it, without a
    // branch: which classes are kept follows no pattern.
    Th.RankedBest.resize(Classes);
    Th.RankedWorst.resize(Classes);
    Th.First.resize(Classes);
    {
      const std::int32_t RankLow = Th.RankLow, RankHigh = Th.RankHigh;
      const std::uint32_t Overhead = Th.Overhead;
      const std::int32_t* L = Th.Lo.data();
      const std::int32_t* H = Th.Hi.data();
      const std::uint32_t* LoAbove = Th.LoAbove.data() - Low;
      const std::uint32_t* HiAbove = Th.HiAbove.data() - Low;
      const std::uint32_t* MaxBest = Th.MaxBest.data();
      const std::uint32_t* MinWorst = Th.MinWorst.data();
      std::uint32_t* RankBest = Th.RankedBest.data();
      std::uint32_t* RankWorst = Th.RankedWorst.data();
      std::uint32_t* First = Th.First.data();
      std::size_t Bests = 0, Worsts = 0, Firsts = 0;
      for (std::size_t K = 0; K < Classes; ++K) {
        const std::uint32_t BestRank = 1 + Overhead + LoAbove[H[K]];
        const std::uint32_t WorstRank = 1 + Overhead + HiAbove[L[K]];
        RankBest[Bests] = RankWorst[Worsts] = First[Firsts] = static_cast<std::uint32_t>(K);
        const bool Within = (L[K] >= RankLow) & (H[K] <= RankHigh);
        Bests += Within & (BestRank < MaxBest[K]);
        Worsts += Within & (WorstRank > MinWorst[K]);
        Firsts += H[K] >= MaxLo;
      }
      if (Th.Measuring) {
        Th.ReadBest = (Classes - Bests) * 8 >= Classes;
        Th.ReadWorst = (Classes - Worsts) * 8 >= Classes;
      }
      Th.RankedBest.resize(Bests);
      Th.RankedWorst.resize(Worsts);
      Th.First.resize(Firsts);
      // The classes whose least and most lie highest first, so that an outcome's leaders
      // are found sooner.
      std::stable_sort(Th.First.begin(), Th.First.end(),
                       [L, H](std::uint32_t A, std::uint32_t B) { return L[A] + H[A] > L[B] + H[B]; });
    }
    std::int32_t Bottom = High, Top = Low;
    for (std::size_t K = 0; K < Classes; ++K) Top = std::max(Top, Th.Hi[K]);
    for (const auto* Ranked : {&Th.RankedBest, &Th.RankedWorst})
      for (std::uint32_t K : *Ranked) Bottom = std::min(Bottom, Th.Lo[K]);
    Th.SpanTop = static_cast<std::size_t>(Top - Low);
    Th.SpanBottom = static_cast<std::size_t>(std::min(Bottom, Top) - Low);
  }

  // The classes that picked Option in grouped game I gain Delta, and the counts at each
  // total follow them.
  void Move(Thread& Th, std::size_t I, std::uint8_t Option, std::uint8_t Id, std::int32_t Delta) const {
    if (Delta == 0) return;
    // Where every entry is its own class, the pickers of the name; else the option's list.
    const std::uint32_t* St = Th.Own ? PickStart.data() + I * 257 : Th.Start[I].data();
    const std::uint32_t* L = Th.Own ? PickList.data() + I * N : Th.List[I].data();
    const std::size_t From = Th.Own ? Id : Option;
    std::int32_t* S = Th.CS.data();
    const std::uint32_t* Count = Th.CCount.data();
    std::uint32_t* H = Th.Hist.data() - Low;
    // Each class's count and total read before anything is stored (the stores could
    // otherwise be taken to change them).
    for (std::uint32_t J = St[From], End = St[From + 1u]; J < End; ++J) {
      const std::uint32_t K = L[J], C = Count[K];
      const std::int32_t From = S[K];
      S[K] = From + Delta;
      H[From] -= C;
      H[From + Delta] += C;
    }
  }

  // The walk of the classes below the grouping node, and the best or worst rank of each
  // ranked class in it. A grouping node is walked only where some of its outcomes lie in
  // the range asked for, so every ranked class has been ranked at least once.
  void WalkClasses(Thread& Th, const Grouping& Gr, std::uint64_t First, std::uint64_t Weight, std::uint64_t Lo,
                   std::uint64_t Hi) const {
    Th.RankedFewest.assign(Th.RankedBest.size(), UINT32_MAX);
    Th.RankedMost.assign(Th.RankedWorst.size(), 0);
    const std::size_t R = G - Th.Depth;
    Th.SidesFixed = SwingDepth <= Th.Depth;
    if (Th.SidesFixed) {
      SwingSides(P, Req.SwingGames, Th.W, Th.Sides);
      Th.NodeWeight = 0;
    }
    if (R >= 2 && First >= Lo && First + (std::uint64_t{1} << R) <= Hi)
      GrayWalk(Th, Gr, Weight);
    else
      ClassWalk(Th, Gr, 0, First, Weight, Lo, Hi);
    if (Th.SidesFixed) {
      // Every outcome of the node went the same sides: their weight and each leading
      // class's share go to them once.
      Th.Sums.Outcome(Th.NodeWeight, Th.Sides);
      FirstPlaceSums& C = Th.ClassSums;
      for (std::size_t L = 0; L < C.Counts.size(); ++L) C.AddSides(L, C.Counts[L].Share, Th.Sides);
    }
    for (std::size_t X = 0; X < Th.RankedBest.size(); ++X)
      Th.CBest[Th.RankedBest[X]] = 1 + Th.Overhead + Th.RankedFewest[X];
    for (std::size_t X = 0; X < Th.RankedWorst.size(); ++X)
      Th.CWorst[Th.RankedWorst[X]] = 1 + Th.Overhead + Th.RankedMost[X];
  }

  // The grouped games from I on, over the classes.
  void ClassWalk(Thread& Th, const Grouping& Gr, std::size_t I, std::uint64_t First,
                 std::uint64_t Weight, std::uint64_t Lo, std::uint64_t Hi) const {
    const std::size_t R = G - Th.Depth;
    const Uint128 Size = static_cast<Uint128>(1) << (R - I);
    if (First >= Hi || First + Size <= Lo) return;
    if (I == R) {
      Rank(Th, Weight);
      return;
    }
    const int Game = T.Open[Th.Depth + I];
    const int Sides[2] = {T.Side(Game, 0, Th.W), T.Side(Game, 1, Th.W)};
    const std::int32_t W = T.Weight(Game);
    const std::uint64_t Half = static_cast<std::uint64_t>(Size / 2);
    for (int Side = 0; Side < 2; ++Side) {
      const std::uint64_t Child = First + static_cast<std::uint64_t>(Side) * Half;
      if (Child >= Hi || Child + static_cast<Uint128>(Half) <= Lo) continue;
      const std::uint8_t Name = T.NameId[Sides[Side]], Id = Gr.Option[I][Name];
      Th.W[Game] = Sides[Side];
      Move(Th, I, Id, Name, W);
      ClassWalk(Th, Gr, I + 1, Child, Next(Weight, Sides[Side], Sides[1 - Side]), Lo, Hi);
      Move(Th, I, Id, Name, -W);
    }
    Th.W[Game] = NoTeam;
  }

  // Every outcome below the grouping node, each one game's winner away from the one before
  // (a reflected Gray code, the last game the most often changed), so that the classes are
  // moved once an outcome rather than in and out again around each. A changed winner also
  // wins the games after it that the one it replaces won. The weights are multiplied game
  // by game from the node down, as the walk above does.
  void GrayWalk(Thread& Th, const Grouping& Gr, std::uint64_t Weight) const {
    const std::size_t R = G - Th.Depth;
    int Game[MostGrouped];
    std::int32_t Gain[MostGrouped];
    std::uint8_t Side[MostGrouped];
    std::uint64_t Weights[MostGrouped + 1];
    Weights[0] = Weight;
    auto Take = [&](std::size_t I, int Team, std::int32_t Delta) {
      const std::uint8_t Name = T.NameId[Team];
      Move(Th, I, Gr.Option[I][Name], Name, Delta);
    };
    // Weights[I + 1] from Weights[I] on, for every game from I down.
    auto Weigh = [&](std::size_t From) {
      if (!Rated) return;
      for (std::size_t I = From; I < R; ++I)
        Weights[I + 1] = Next(Weights[I], Th.W[Game[I]], T.Side(Game[I], 1 - Side[I], Th.W));
    };
    for (std::size_t I = 0; I < R; ++I) {
      Game[I] = T.Open[Th.Depth + I];
      Gain[I] = T.Weight(Game[I]);
      Side[I] = 0;
      Th.W[Game[I]] = T.Side(Game[I], 0, Th.W);
      Take(I, Th.W[Game[I]], Gain[I]);
    }
    Weigh(0);
    Rank(Th, Rated ? Weights[R] : 1);  // without ratings every outcome weighs 1
    for (std::uint64_t K = 1; K < (std::uint64_t{1} << R); ++K) {
      const std::size_t I = R - 1 - static_cast<std::size_t>(__builtin_ctzll(K));
      const int Was = Th.W[Game[I]];
      Side[I] ^= 1;
      const int Now = T.Side(Game[I], Side[I], Th.W);
      for (std::size_t J = I; J < R; ++J)
        if (Th.W[Game[J]] == Was) {
          Take(J, Was, -Gain[J]);
          Take(J, Now, Gain[J]);
          Th.W[Game[J]] = Now;
        }
      Weigh(I);
      Rank(Th, Rated ? Weights[R] : 1);
    }
    // The classes' totals are not needed again at this node: only the winners are put back.
    for (std::size_t I = 0; I < R; ++I) Th.W[Game[I]] = NoTeam;
  }

  // One outcome: the rank of every class that is ranked, 1 + the entries with more
  // points, and the classes first in it.
  void Rank(Thread& Th, std::uint64_t Weight) const {
    const std::int32_t* S = Th.CS.data();
    // The highest total of all is that of a class that may be first: the highest total
    // with an entry at it.
    const std::uint32_t* Counted = Th.Hist.data();
    std::size_t V = Th.SpanTop;
    while (V > 0 && !Counted[V]) --V;
    const std::int32_t Top = static_cast<std::int32_t>(V) + Low;
    if (!Th.RankedBest.empty() || !Th.RankedWorst.empty()) {
      // Only between the least a ranked class can total below here and the highest total
      // (no class is above it).
      std::uint32_t* A = Th.Above.data();
      std::uint32_t Sum = 0;
      for (std::size_t U = V + 1; U-- > Th.SpanBottom;) {
        A[U] = Sum;
        Sum += Counted[U];
      }
    }
    const std::uint32_t* Above = Th.Above.data() - Low;
    const std::uint32_t* RankBest = Th.RankedBest.data();
    std::uint32_t* Fewest = Th.RankedFewest.data();
    for (std::size_t X = 0, Count = Th.RankedBest.size(); X < Count; ++X) {
      const std::uint32_t Over = Above[S[RankBest[X]]];
      Fewest[X] = Over < Fewest[X] ? Over : Fewest[X];
    }
    const std::uint32_t* RankWorst = Th.RankedWorst.data();
    std::uint32_t* Most = Th.RankedMost.data();
    for (std::size_t X = 0, Count = Th.RankedWorst.size(); X < Count; ++X) {
      const std::uint32_t Over = Above[S[RankWorst[X]]];
      Most[X] = Over > Most[X] ? Over : Most[X];
    }
    // As many entries lead as are counted at that total: the search for their classes
    // stops once it has them all.
    const std::uint64_t Leaders = Counted[V];
    Th.Leaders.clear();
    std::uint64_t Found = 0;
    for (std::uint32_t K : Th.First)
      if (S[K] == Top) {
        Th.Leaders.push_back(K);
        if ((Found += Th.CCount[K]) == Leaders) break;
      }
    int Sides[GameCount];
    if (Th.SidesFixed) {
      Th.NodeWeight += Weight;
    } else {
      SwingSides(P, Req.SwingGames, Th.W, Sides);
      Th.Sums.Outcome(Weight, Sides);
    }
    Uint128 Part, PartSq;
    Parts(Weight, Leaders, Part, PartSq);
    for (std::uint32_t K : Th.Leaders) {
      std::uint32_t& Credit = Th.CreditOf[K];
      if (!Credit) {
        Th.ClassSums.Grow(Th.ClassSums.Counts.size() + 1);
        Credit = static_cast<std::uint32_t>(Th.ClassSums.Counts.size());
      }
      if (Th.SidesFixed)
        Th.ClassSums.LeadCounts(Credit - 1, Leaders, Weight, Part, PartSq);
      else
        Th.ClassSums.Lead(Credit - 1, Leaders, Weight, Part, PartSq, Sides);
    }
  }
};

}  // namespace

bool EnumerateByClass(const Pool& P, const EnumerationRequest& Req, OutlookResult& Out) {
  const Tournament& T = P.T;
  const EntryTable& E = P.Entries;
  const std::size_t G = T.Open.size();
  const std::uint64_t RangeFirst = Req.RangeFirst, RangeEnd = Req.RangeEnd;
  if (E.Count == 0) return false;
  std::int64_t Low = *std::min_element(E.Base.begin(), E.Base.end()), High = *std::max_element(E.Base.begin(), E.Base.end());
  for (int K : T.Open) {
    const std::int32_t W = T.Weight(K);
    (W < 0 ? Low : High) += W;
  }
  if (High - Low > WidestRange) return false;
  const unsigned Cores = ThreadCount(Req.Threads);
  Contenders Cn(P, Cores);
  const Odds Od(T, Req.Ratings);
  FinishWalk Fw(P, Req, Cn, Od, G, static_cast<std::int32_t>(Low), static_cast<std::int32_t>(High), Cores);
  // The depth to group at: the one with the least work, counting a pass over every entry
  // at each grouping node and the walk of the classes below it, with the classes counted
  // at one node of each depth.
  const double N = E.Count;
  double Least = HUGE_VAL;
  // The first depth whose slots fit the table of classes, and its classes.
  std::size_t FirstMerged = SIZE_MAX;
  // The groups at a node one, two and three games above the grouping depth, where they are
  // few enough to group there too; 0 for none.
  constexpr std::size_t MostAbove = 3;
  std::array<std::size_t, MostAbove> GroupsAbove{};
  double MergedClasses = 0;
  {
    // The outcome down the first side of every game, to each depth; the classes at each
    // depth counted on every thread (none where the slots do not fit the table).
    std::vector<Outcome> WinnersAt(G + 1, T.Winner);
    for (std::size_t Dp = 0; Dp < G; ++Dp) {
      WinnersAt[Dp + 1] = WinnersAt[Dp];
      const int Game = T.Open[Dp];
      WinnersAt[Dp + 1][Game] = T.Side(Game, 0, WinnersAt[Dp]);
    }
    // A large pool, whose table is indexed by the slot, may also group where the slots are
    // wider than it (hashed then), at a depth whose classes fill at most a 32nd of it and
    // whose tables of classes on every thread (about 128 bytes a class, with room to grow)
    // come to at most 24 bytes an entry. Counted up to that many.
    const bool MayWiden = Fw.HashPlaces() == 0;
    const std::size_t WideClasses = Fw.ClassSlots / 32;
    if (MayWiden) Fw.SlotCap = WideSlots;
    std::vector<double> ClassesAt(G + 1, -1);
    // Bytes, not bits: each depth's is written by the thread that counts it.
    std::vector<std::uint8_t> WideAt(G + 1, 0);
    Parallel(G + 1, Cores, [&](std::size_t Dp) {
      if (G - Dp > FinishWalk::MostGrouped) return;
      const auto Gr = Fw.Plan(WinnersAt[Dp], Dp);
      if (!Gr.Stride) return;
      const bool Wide = Gr.Stride > Fw.ClassSlots;
      const std::size_t Classes = Fw.CountClasses(Gr, WinnersAt[Dp], Dp, WideClasses);
      if (Wide && Classes > WideClasses) return;
      ClassesAt[Dp] = static_cast<double>(Classes);
      WideAt[Dp] = Wide;
    });
    for (std::size_t Dp = 0; Dp <= G; ++Dp) {
      const double Classes = ClassesAt[Dp];
      if (Classes < 0 || WideAt[Dp]) continue;
      if (FirstMerged == SIZE_MAX) FirstMerged = Dp, MergedClasses = Classes;
    }
    for (std::size_t Dp = 0; Dp <= G; ++Dp) {
      const double Classes = ClassesAt[Dp];
      // A wide depth also leaves at least four nodes a thread, as so few games down the
      // threads would otherwise wait on one another.
      if (Classes < 0 || (WideAt[Dp] && (Classes * 128 * Cores > 24 * N || std::ldexp(1.0, static_cast<int>(Dp)) < 4.0 * Cores)))
        continue;
      const std::size_t R = G - Dp;
      const double Work = std::ldexp(1.0, static_cast<int>(Dp)) * (N * 100 + std::ldexp(Classes, static_cast<int>(R)) * 4);
      if (Work < Least) Least = Work, Fw.D = Dp;
    }
    // A large pool may also group its entries a few games above the grouping depth, where
    // they fall into a fourth as many groups or fewer (those that score alike in every
    // outcome below): counted here at one node of each of the three depths above it (see
    // FinishWalk::Above), the choice made once the tasks are known.
    if (MayWiden && FinishWalk::CopyBytes * E.Count * Cores > Req.CopiesRoom)
      Parallel(MostAbove, Cores, [&](std::size_t K) {
        if (Fw.D <= K || G - (Fw.D - K - 1) > FinishWalk::MostGrouped) return;
        const std::size_t Up = Fw.D - K - 1;
        const auto Gr = Fw.Plan(WinnersAt[Up], Up, WideSlots);
        if (!Gr.Stride) return;
        const std::size_t Cap = Req.AboveAlways ? E.Count : E.Count / 4;
        const std::size_t Groups = Fw.CountClasses(Gr, WinnersAt[Up], Up, Cap);
        if (Groups <= Cap) GroupsAbove[K] = Groups;
      });
    // A wide table has sixteen places for each class counted (a node with four times as
    // many still fits) but no more than the full one, and at least as many as the totals
    // span: a node with no game left below, whose slot is its total alone, indexes it.
    if (!WideAt[Fw.D]) {
      Fw.SlotCap = Fw.ClassSlots;
    } else {
      Fw.WidePlaces = 1024;
      while (Fw.WidePlaces < 16 * ClassesAt[Fw.D] && Fw.WidePlaces < Fw.ClassSlots) Fw.WidePlaces *= 2;
      while (Fw.WidePlaces < static_cast<std::size_t>(High - Low) + 1) Fw.WidePlaces *= 2;
    }
  }
  if (Least == HUGE_VAL) return false;
  // A small pool whose threads keep copies of the totals (see Keep) narrows the entries at
  // each grouping node, which the estimate above does not see, and where few of its entries
  // share a class even at the first depth that merges them, grouping them there costs more
  // than it saves: each entry its own class, nine games walked by class, is then faster.
  // Measured after round 1 (31 games left): 100 entries 4.3 s against 2.8 s, 1,000 entries
  // 6.0 s against 3.8 s (each a part of the outcomes), half or a third of them sharing a
  // class; at 10,000 entries, a ninth of them, merging stays faster (2.8 s against 4.3 s).
  auto CopiesFit = [&](std::size_t Threads) { return FinishWalk::CopyBytes * E.Count * Threads <= Req.CopiesRoom; };
  constexpr std::size_t OwnGrouped = 9;
  if (CopiesFit(Cores) && MergedClasses * 5 >= N && G > OwnGrouped && G - OwnGrouped < FirstMerged)
    Fw.D = G - OwnGrouped;
  if (Req.RowsRead) Req.RowsRead();  // the walk reads the picks by game from here on
  const std::size_t Depth = Fw.D;
  std::size_t TaskDepth = 0;
  // Tasks are the nodes at TaskDepth within the range of outcomes asked for (a shard may be
  // a small part of them): enough for every thread to keep busy.
  auto TasksAt = [&](std::size_t Dp) {
    const std::size_t Shift = G - Dp;
    return static_cast<std::size_t>(((RangeEnd - 1) >> Shift) - (RangeFirst >> Shift) + 1);
  };
  while (TaskDepth < Depth && TaskDepth < 40 && TasksAt(TaskDepth) < Cores * 16ull) ++TaskDepth;
  // Grouping above takes the tasks from that node, as high up as they are still enough
  // (four a thread) and the groups of every thread come to at most half as many as the
  // entries (a group takes some 50 bytes with its place in the table).
  for (std::size_t K = MostAbove; K-- > 0;)
    if (GroupsAbove[K] &&
        (Req.AboveAlways || (TasksAt(Depth - K - 1) >= Cores * 4ull && 2 * Cores * GroupsAbove[K] <= E.Count))) {
      Fw.AboveDepth = Depth - K - 1;
      Fw.AbovePlaces = 1024;
      while (Fw.AbovePlaces < 4 * GroupsAbove[K]) Fw.AbovePlaces *= 2;
      TaskDepth = std::min(TaskDepth, Fw.AboveDepth);
      break;
    }
  const std::size_t Tasks = RangeEnd > RangeFirst ? TasksAt(TaskDepth) : 0;
  const std::uint64_t FirstTask = RangeFirst >> (G - TaskDepth);
  std::vector<FinishWalk::Thread> Parts(std::max<std::size_t>(1, std::min<std::size_t>(Cores, Tasks)));
  Fw.Keep = CopiesFit(Parts.size());
  if (Fw.Keep) Fw.AboveDepth = SIZE_MAX, Fw.ListPickers();
  std::atomic<std::size_t> Next{0};
  auto Run = [&](FinishWalk::Thread& Th) {
    Fw.Start(Th);
    for (std::size_t Index; (Index = Next.fetch_add(1)) < Tasks;) {
      const std::uint64_t Task = FirstTask + Index;
      // Replay the choices of the task's prefix, then walk below it.
      if (Fw.Keep) Th.S = E.Base;
      Th.W = T.Winner;
      std::uint64_t Weight = Fw.Rated ? One : 1;
      for (std::size_t J = 0; J < TaskDepth; ++J) {
        const int Game = T.Open[J];
        const int Side = static_cast<int>(Task >> (TaskDepth - 1 - J) & 1);
        const int Team = T.Side(Game, Side, Th.W), Other = T.Side(Game, 1 - Side, Th.W);
        Th.W[Game] = Team;
        Fw.Add(Th, J, T.NameId[Team], T.Weight(Game));
        Weight = Fw.Next(Weight, Team, Other);
      }
      Fw.Walk(Th, TaskDepth, static_cast<std::uint64_t>(Task) << (G - TaskDepth), Weight, RangeFirst, RangeEnd);
    }
  };
  std::vector<std::thread> Pool_;
  for (std::size_t I = 1; I < Parts.size(); ++I) Pool_.emplace_back(Run, std::ref(Parts[I]));
  Run(Parts[0]);
  for (auto& Th : Pool_) Th.join();
  // The threads' walks are let go before the sums of every entry are made.
  std::vector<FirstPlaceSums> Kept;
  for (auto& Th : Parts) Kept.push_back(std::move(Th.Sums));
  LetGo(Parts);
  LetGo(Fw.Cols);
  std::vector<const FirstPlaceSums*> Sums;
  for (const auto& S : Kept) Sums.push_back(&S);
  MergeFirstPlace(P, Req, Cn.List, Sums, Out);
  Out.Best.resize(E.Count);
  Out.Worst.resize(E.Count);
  for (std::uint32_t X = 0; X < E.Count; ++X) {
    Out.Best[X] = Fw.Best[X].load(std::memory_order_relaxed);
    Out.Worst[X] = Fw.Worst[X].load(std::memory_order_relaxed);
  }
  Out.MaxPossible = std::move(Cn.Max);
  return true;
}
