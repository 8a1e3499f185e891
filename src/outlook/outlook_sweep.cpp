// The status sweep. A branch is a choice of winners for the weightiest open games; in it
// every kind has a sure total (the games settled there that it picked) and a most (every
// pick that can still win there counted). A kind whose most is below some other kind's
// sure total is never first in the branch and leaves it: it cannot lift any other kind
// either, as the kind that bars it stays above it. Where a kind's sure total reaches every
// other kind's most it is first throughout; at the foot of a branch the two are equal, so
// the sweep is exact. A branch is followed only while some kind in it still has something
// to find there.
#include "outlook/outlook_sweep.h"

#include <algorithm>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>

#include "outlook/outlook_tree.h"
#include "vector/vector_kernels.h"

using namespace outlook_tree;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t SharedFound = 1, AloneFound = 2, CutShort = 4;  // CutShort: in a branch not followed to the end
constexpr std::uint8_t Unsettled = 0xFE;
constexpr std::uint32_t NoItem = SweepKindLimit;  // a kind number no kind has

// Totals are held less the lowest total of the pool, in 16 bits where every total of the
// pool then fits (an item of 8 bytes rather than 12: the lists are most of what a large
// pool's sweep holds), else in 32.
template <class Total>
struct ItemOf {
  std::uint32_t Kind : 29;
  std::uint32_t NoAlone : 1;  // some other kind totals at least as much throughout the branch
  std::uint32_t Single : 1;   // a kind of one entry (kept here, so that no list looks it up)
  std::uint32_t Done : 1;     // the kind has found all it can: first, and alone unless it cannot be
  Total Lo, Hi;               // sure total and most in the branch
};

// An allocator whose room for a new item is left as it is, not zeroed: a branch's list is
// grown a block at a time and every item of the block is written before it is read.
template <class T>
struct LeftAsIs : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = LeftAsIs<U>;
  };
  LeftAsIs() = default;
  template <class U>
  LeftAsIs(const LeftAsIs<U>&) noexcept {}
  template <class U>
  void construct(U* At) noexcept {
    ::new (static_cast<void*>(At)) U;
  }
  template <class U, class... Args>
  void construct(U* At, Args&&... A) {
    ::new (static_cast<void*>(At)) U(std::forward<Args>(A)...);
  }
};

// A branch's items, and the second highest sure total among them (kinds of several
// entries counted twice): no kind whose most is below it can be first there.
template <class Total>
struct ItemListOf {
  std::vector<ItemOf<Total>, LeftAsIs<ItemOf<Total>>> Items;
  std::int32_t Floor = Impossible;
  std::vector<std::uint32_t> Needy;  // the items of kinds that still want something here
  std::array<std::uint32_t, 2> Top{UINT32_MAX, UINT32_MAX};  // the two surest items
};

// The two highest of some totals; a kind of several entries counts twice.
struct TopTwo {
  std::int32_t First = Impossible, Second = Impossible;
  std::uint32_t Holder = NoItem, Runner = NoItem;  // Runner: the best other kind
  std::int32_t RunnerValue = Impossible;
  bool HolderTwice = false;
  void Add(std::int32_t V, std::uint32_t Kind, bool Twice) {
    // Nothing changes for a total no higher than the best other kind's, which is never
    // above Second: most totals, so they are passed over at once.
    if (V <= RunnerValue) return;
    if (V > First) {
      Second = Twice ? V : First;
      Runner = Holder;
      RunnerValue = First;
      First = V;
      Holder = Kind;
      HolderTwice = Twice;
    } else if (V > Second) {
      Second = V;
    }
    if (Kind != Holder && V > RunnerValue) {
      Runner = Kind;
      RunnerValue = V;
    }
  }
  // The highest total of the kinds other than Kind.
  std::int32_t Other(std::uint32_t Kind) const { return Kind == Holder ? Second : First; }
  // The two highest of these totals and those of B, taken after them: B's holder and best
  // other kind are all of B that can count (a kind's twice matters only where it becomes
  // the holder, and B's best other kind never does once B's holder is in).
  void Merge(const TopTwo& B) {
    if (B.Holder != NoItem) Add(B.First, B.Holder, B.HolderTwice);
    if (B.Runner != NoItem) Add(B.RunnerValue, B.Runner, false);
  }
};

// What a branch changes in one open game: what a kind's most and sure total gain, by the
// number its packed row holds there (see EntryKinds), and where that number lies.
struct Change {
  std::uint32_t Byte;
  std::uint8_t Shift, Mask;
  std::int32_t Hi[128], Lo[128];
  // Both at once for totals held in 16 bits: Lo's gain in the low half, Hi's in the high.
  // Down the sweep a sure total only grows and a most only falls, each staying at 0 or
  // more, so adding the two halves as one number never carries from the low into the high.
  std::uint32_t Both[128];
  // From the name ids that can win the game and its settled winner's name id, before and
  // after.
  Change(const EntryKinds& K, std::uint32_t C, std::int32_t Weight, std::uint64_t OldIds, std::uint64_t NewIds,
         std::uint8_t OldSettled, std::uint8_t NewSettled)
      : Byte(K.Bit[C] / 8), Shift(static_cast<std::uint8_t>(K.Bit[C] % 8)), Mask(K.Mask[C]) {
    for (unsigned N = 0; N <= Mask; ++N) {
      const std::uint8_t Id = K.NameOf[C][N];
      Hi[N] = Lo[N] = 0;
      if (Id == NoPick) continue;
      Hi[N] = Weight * (static_cast<std::int32_t>(NewIds >> Id & 1) - static_cast<std::int32_t>(OldIds >> Id & 1));
      Lo[N] = Weight * ((Id == NewSettled) - (Id == OldSettled));
    }
    for (unsigned N = 0; N <= Mask; ++N)
      Both[N] = (static_cast<std::uint32_t>(Lo[N]) & 0xFFFF) | static_cast<std::uint32_t>(Hi[N]) << 16;
  }
};

template <class Total>
struct Sweep {
  using Item = ItemOf<Total>;
  using ItemList = ItemListOf<Total>;
  const Pool& P;
  const EntryKinds& K;
  Clock::time_point Deadline;
  std::vector<std::atomic<std::uint8_t>> Flags;
  std::atomic<bool> Stop{false};
  TreeSearch Tree{P.T};

  std::array<std::array<int, 2>, GameCount> Below;  // the two games feeding each, or -1
  std::array<int, GameCount> Column;                 // an open game's column, else -1

  const std::int32_t Offset;  // the lowest total of the pool, taken off every total held
  static constexpr std::size_t ShortList = 48;
  static constexpr Total Gone = -1;  // the most of an item to let go of (every total held is 0 or more)
  static constexpr std::size_t Ahead = 64;

  // Where each open game's number lies in a kind's packed picks read as two words, one
  // from the row's first byte and one from its eighth, so that a whole row is compared
  // with a rival's at once: Low holds the bits of every number but its highest, High the
  // highest. Every number lies whole in one of the words: with fewer than 32 games open a
  // row takes at most 91 bits, and a number at most 7. Games of one weight (one round)
  // are counted together.
  static constexpr std::size_t MostWeights = 6;
  std::uint64_t Low[2] = {0, 0}, High[2] = {0, 0};
  std::vector<std::uint8_t> WordOf, WeightOf;  // by column
  std::vector<std::uint64_t> HighBit;          // by column: its number's highest bit in its word
  std::vector<std::uint64_t> FieldOf;          // by column: all its number's bits in its word
  std::vector<std::uint8_t> ShiftOf;           // by column: its number's lowest bit in its word
  std::int32_t Weights[MostWeights] = {};
  std::size_t WeightCount = 0;
  decltype(VectorKernels::WeighBits) WeighBits = Kernels().WeighBits;

  const SweepShortcuts Shortcuts;
  // The most kinds that want in a list for them to be weighed against every kind of it
  // (see Rivalled); more are weighed against its surest (see Surest).
  static constexpr std::size_t MostRivalled = 63;

  Sweep(const Pool& Pl, const EntryKinds& Kinds, Clock::time_point D, std::int32_t Least, const SweepShortcuts& S)
      : P(Pl), K(Kinds), Deadline(D), Flags(Kinds.Count()), Offset(Least), Shortcuts(S) {
    for (int G = 0; G < GameCount; ++G) {
      const int R = RoundOfGame(G), I = GameInRound(G);
      Below[G] = R > 1 ? std::array<int, 2>{GameIndex(R - 1, 2 * I - 1), GameIndex(R - 1, 2 * I)}
                       : std::array<int, 2>{-1, -1};
    }
    Column.fill(-1);
    for (std::uint32_t J = 0; J < P.T.Open.size(); ++J) Column[P.T.Open[J]] = static_cast<int>(J);
    const std::size_t G = P.T.Open.size();
    WordOf.resize(G);
    WeightOf.resize(G);
    HighBit.resize(G);
    FieldOf.resize(G);
    ShiftOf.resize(G);
    for (std::size_t J = 0; J < G; ++J) {
      const unsigned Width = static_cast<unsigned>(__builtin_popcount(K.Mask[J])), From = K.Bit[J];
      const unsigned Word = From + Width <= 64 ? 0 : 1, At = From - Word * 56;
      const std::int32_t W = P.T.Weight(P.T.Open[J]);
      std::size_t X = 0;
      while (X < WeightCount && Weights[X] != W) ++X;
      if (X == WeightCount) Weights[WeightCount++] = W;
      WordOf[J] = static_cast<std::uint8_t>(Word);
      WeightOf[J] = static_cast<std::uint8_t>(X);
      ShiftOf[J] = static_cast<std::uint8_t>(At);
      HighBit[J] = std::uint64_t{1} << (At + Width - 1);
      FieldOf[J] = (HighBit[J] - (std::uint64_t{1} << At)) | HighBit[J];
      Low[Word] |= FieldOf[J] ^ HighBit[J];
      High[Word] |= HighBit[J];
    }
  }

  // Slot Bit wins game G: it won every game on its way there too. The masks stay narrowed
  // as before (the games above G are settled already, going down weightiest first), and
  // Out gets what changed.
  void Decide(Masks& M, int G, std::uint64_t Bit, std::vector<Change>& Out) const {
    Out.clear();
    for (int At = G; At >= 0 && M[At] != Bit;) {
      const std::uint64_t Old = M[At];
      M[At] = Bit;
      if (Column[At] >= 0)
        Out.emplace_back(K, static_cast<std::uint32_t>(Column[At]), P.T.Weight(At), IdsOf(Old), IdsOf(Bit), SettledOf(Old),
                         SettledOf(Bit));
      const int Next = Below[At][0];
      At = Next < 0 ? -1 : (M[Next] & Bit) ? Next : Below[At][1];
    }
  }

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
      Out.emplace_back(K, J, P.T.Weight(G), From ? IdsOf((*From)[G]) : 0, IdsOf(To[G]), From ? SettledOf((*From)[G]) : Unsettled,
                       SettledOf(To[G]));
    }
  }

  // Kind X's total of the recorded rounds, less Offset.
  std::int32_t Base(std::uint32_t X) const { return P.Entries.Base[K.FirstEntry[X]] - Offset; }

  void Apply(Item& I, const std::vector<Change>& Changes) const {
    const std::uint8_t* Row = K.PackedRow(I.Kind);
    if constexpr (sizeof(Total) == 2 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      static_assert(offsetof(Item, Hi) == offsetof(Item, Lo) + 2, "a most follows its sure total");
      std::uint32_t Sum;
      std::memcpy(&Sum, reinterpret_cast<const char*>(&I) + offsetof(Item, Lo), sizeof Sum);
      for (const Change& C : Changes) {
        std::uint64_t Word;
        std::memcpy(&Word, Row + C.Byte, sizeof Word);
        Sum += C.Both[(Word >> C.Shift) & C.Mask];
      }
      std::memcpy(reinterpret_cast<char*>(&I) + offsetof(Item, Lo), &Sum, sizeof Sum);
      return;
    }
    for (const Change& C : Changes) {
      std::uint64_t Word;
      std::memcpy(&Word, Row + C.Byte, sizeof Word);
      const unsigned N = (Word >> C.Shift) & C.Mask;
      I.Hi = static_cast<Total>(I.Hi + C.Hi[N]);
      I.Lo = static_cast<Total>(I.Lo + C.Lo[N]);
    }
  }

  // The open games a branch leaves undecided: their columns, weights and possible winners.
  struct Undecided {
    std::vector<std::uint32_t> Column;
    std::vector<std::int32_t> Weight;
    std::vector<std::uint64_t> Ids;
    std::vector<std::uint8_t> Settled;  // by column: the settled winner's name id
    bool Made = false;
    // By undecided game, made with the first rival: the numbers a row may hold there whose
    // name can still win it.
    std::vector<std::array<std::uint64_t, 2>> Winning;
    bool WinningMade = false;
    // A rival's row as words (see Low), and by weight the highest bits of the undecided
    // games whose winner it picked can still win them; the two surest kinds' are kept here.
    struct Rival {
      std::uint32_t Kind = NoItem;
      std::uint64_t Word[2];
      std::size_t Masks = 0;  // the masks in use below, for WeighBits
      std::uint64_t Mask[2 * MostWeights];
      std::int32_t Weight[2 * MostWeights];
      std::uint8_t WordOf[2 * MostWeights];
    } Rivals[2];
  };

  void Make(const Masks& M, Undecided& U) const {
    if (U.Made) return;
    U.Column.clear();
    U.Weight.clear();
    U.Ids.clear();
    U.Settled.assign(P.T.Open.size(), Unsettled);
    U.WinningMade = false;
    for (std::uint32_t J = 0; J < P.T.Open.size(); ++J) {
      const int G = P.T.Open[J];
      if (!(M[G] & (M[G] - 1))) {
        U.Settled[J] = SettledOf(M[G]);
        continue;
      }
      U.Column.push_back(J);
      U.Weight.push_back(P.T.Weight(G));
      U.Ids.push_back(IdsOf(M[G]));
    }
    U.Made = true;
  }

  // How far item I can get ahead of kind By, sure of ByLo here, in the outcomes the masks
  // allow, at most: I gains at most the undecided games where its pick can win and By's
  // pick differs. Any figure above 0 means no bound.
  std::int32_t Lead(const Masks& M, Undecided& U, const Item& I, std::uint32_t By, std::int32_t ByLo) const {
    Make(M, U);
    std::int32_t Most = I.Lo - ByLo;
    for (std::size_t X = 0; X < U.Column.size() && Most <= 0; ++X) {
      const std::uint8_t A = K.Pick(I.Kind, U.Column[X]);
      if (A != NoPick && A != K.Pick(By, U.Column[X]) && (U.Ids[X] >> A & 1)) Most += U.Weight[X];
    }
    return Most;
  }

  // Kind X's packed row as the two words Low describes.
  void Words(std::uint32_t X, std::uint64_t* W) const {
    const std::uint8_t* Row = K.PackedRow(X);
    std::memcpy(&W[0], Row, 8);
    W[1] = 0;
    if (K.Stride > 8) std::memcpy(&W[1], Row + 7, 8);
  }

  // Lead against one of the two surest kinds (Which: 0 or 1, By its kind), with the whole
  // row at once: I can gain on By every undecided game its pick can still win, which its
  // most counts already, less those where By picked the same.
  std::int32_t LeadOnSurest(const Masks& M, Undecided& U, const Item& I, int Which, std::uint32_t By,
                            std::int32_t ByLo) const {
    typename Undecided::Rival& R = U.Rivals[Which];
    if (R.Kind != By) MakeRival(M, U, By, R);
    std::uint64_t W[2];
    Words(I.Kind, W);
    return AheadAtMost(I.Hi, ByLo, R, W);
  }
  // R for kind By: its row's words, and by weight the undecided games whose winner it
  // picked can still win them.
  void MakeRival(const Masks& M, Undecided& U, std::uint32_t By, typename Undecided::Rival& R) const {
    Make(M, U);
    if (!U.WinningMade) {
      U.Winning.assign(U.Column.size(), {0, 0});
      for (std::size_t X = 0; X < U.Column.size(); ++X) {
        const std::uint32_t C = U.Column[X];
        for (unsigned N = 0; N <= K.Mask[C]; ++N) {
          const std::uint8_t Id = K.NameOf[C][N];
          if (Id != NoPick && (U.Ids[X] >> Id & 1)) U.Winning[X][N >> 6] |= std::uint64_t{1} << (N & 63);
        }
      }
      U.WinningMade = true;
    }
    R.Kind = By;
    Words(By, R.Word);
    std::uint64_t Picked[MostWeights][2] = {};
    for (std::size_t X = 0; X < U.Column.size(); ++X) {
      const std::uint32_t C = U.Column[X];
      const std::uint64_t N = (R.Word[WordOf[C]] >> ShiftOf[C]) & K.Mask[C];
      Picked[WeightOf[C]][WordOf[C]] |= HighBit[C] & (std::uint64_t{0} - (U.Winning[X][N >> 6] >> (N & 63) & 1));
    }
    R.Masks = 0;
    for (std::size_t X = 0; X < WeightCount; ++X)
      for (std::uint8_t J = 0; J < 2; ++J)
        if (Picked[X][J] && Weights[X]) R.Mask[R.Masks] = Picked[X][J], R.Weight[R.Masks] = Weights[X], R.WordOf[R.Masks++] = J;
  }
  // The undecided games where R's kind and the kind whose row's words are W picked the same
  // name and it can still win, weighed: what each gains in them, the other gains too.
  std::int32_t GainedAlike(const typename Undecided::Rival& R, const std::uint64_t* W) const {
    std::uint64_t Alike[2];
    for (int J = 0; J < 2; ++J) {
      const std::uint64_t D = W[J] ^ R.Word[J];
      Alike[J] = ~((((D & Low[J]) + Low[J]) | D) & High[J]);
    }
    return WeighBits(Alike, R.Mask, R.Weight, R.WordOf, R.Masks);
  }
  // How far a kind whose most is Most can get ahead, in any outcome of the branch, of a kind
  // sure of OtherLo: its most, less the other's sure total and the games both can still
  // gain alike, with R the row and games of one of the two and W the other's row's words
  // (the games alike are the same whichever is R: where both picked the same name, it can
  // win for one if it can for the other). 0 or less: never ahead of it.
  std::int32_t AheadAtMost(std::int32_t Most, std::int32_t OtherLo, const typename Undecided::Rival& R,
                           const std::uint64_t* W) const {
    return Most - OtherLo - GainedAlike(R, W);
  }

  // A long list is settled and made on several threads, a part of it each (the lists one
  // and two games down, which every branch below is made from, and the root's, while the
  // other threads wait for them or run the branches before): each part is kept in place,
  // and the parts are then moved together in order, so that the list is the same as one
  // thread makes. A part holds PartItems items or more (see SweepShortcuts).
  struct Part {
    std::size_t Begin, End;
  };
  // The parts of a shared list are jobs on a board, which the threads that have nothing
  // else to do take (those that wait for a shared list, and those with no branch left to
  // take), while the thread that makes the list takes them too: so a list is not made faster
  // at the cost of the branches the other threads run. Before the branches start, the
  // root's list is settled on every thread. A list is cut into as many as MostParts parts,
  // so that a thread that comes to wait for it while it is made still finds parts to take.
  struct Job {
    const std::function<void(std::size_t)>* Work;
    std::size_t Count, Next, Done;  // under BoardLock
  };
  mutable std::mutex BoardLock;
  mutable std::condition_variable BoardWake;  // a job put up or done, a shared list made
  mutable std::vector<Job*> Board;            // the jobs with parts yet to take
  bool OnBoard = false;
  unsigned Threads = 1;
  static constexpr unsigned MostParts = 64;
  // The most parts of a list: a Shared list is made in parts where another thread may help.
  unsigned Ways(bool Shared) const { return Shared && Threads > 1 ? MostParts : 1; }
  // Work(X) for X in [0, Count), on the threads that take parts.
  template <class F>
  void Spread(std::size_t Count, F Work) const {
    if (!OnBoard) return Parallel(Count, Threads, Work);
    const std::function<void(std::size_t)> Each = Work;
    Job J{&Each, Count, 0, 0};
    std::unique_lock<std::mutex> Hold(BoardLock);
    Board.push_back(&J);
    BoardWake.notify_all();
    while (J.Next < Count) TakePart(J, Hold);
    BoardWake.wait(Hold, [&] { return J.Done == Count; });
  }
  // The next part of job J, Hold holding BoardLock (let go while the part runs).
  void TakePart(Job& J, std::unique_lock<std::mutex>& Hold) const {
    const std::size_t X = J.Next++;
    if (J.Next == J.Count) Board.erase(std::find(Board.begin(), Board.end(), &J));
    Hold.unlock();
    (*J.Work)(X);
    Hold.lock();
    if (++J.Done == J.Count) BoardWake.notify_all();
  }
  // Takes parts until Until() holds, Hold holding BoardLock.
  template <class F>
  void Help(std::unique_lock<std::mutex>& Hold, F Until) const {
    while (!Until()) {
      if (Board.empty())
        BoardWake.wait(Hold);
      else
        TakePart(*Board.back(), Hold);
    }
  }
  std::size_t PartCount(std::size_t N, unsigned Most) const {
    return std::max<std::size_t>(1, std::min<std::size_t>(Most, N / std::max<std::size_t>(1, Shortcuts.PartItems)));
  }
  std::vector<Part> PartsOf(std::size_t N, unsigned Most) const {
    const std::size_t Count = PartCount(N, Most);
    std::vector<Part> Out(Count);
    for (std::size_t X = 0; X < Count; ++X) Out[X] = {N * X / Count, N * (X + 1) / Count};
    return Out;
  }
  // The parts of List moved together in order; Moved(X, To) is told where part X now
  // starts.
  template <class Items, class OnMove>
  static void Gather(Items& List, const std::vector<Part>& Parts, OnMove Moved) {
    std::size_t To = 0;
    for (std::size_t X = 0; X < Parts.size(); ++X) {
      const std::size_t N = Parts[X].End - Parts[X].Begin;
      if (To != Parts[X].Begin) std::memmove(List.data() + To, List.data() + Parts[X].Begin, N * sizeof List[0]);
      Moved(X, To);
      To += N;
    }
    List.resize(To);
  }

  // A kind that wants, weighed against other kinds of the list beyond the two surest (see
  // Rivalled and Surest), Ahead the least of its AheadAtMost against them: one that some
  // kind stays ahead of in every outcome of the branch leaves it (its most marked Gone, for
  // the pass after to drop), one that some kind stays level with at best is never alone
  // first there. Whether it still wants.
  bool StillWants(Item& I, std::int32_t Ahead) const {
    if (Ahead < 0) {
      I.Hi = Gone;
      return false;
    }
    if (Ahead == 0) {
      I.NoAlone = 1;
      if (Flags[I.Kind].load(std::memory_order_relaxed) & SharedFound) {
        I.Done = 1;
        return false;
      }
    }
    return true;
  }
  // Needy and Least (their lowest sure total) kept to the kinds that still want, in order,
  // with Ahead(J) the bound of the J-th, in as many as Most parts.
  template <class AheadOf>
  void Verdicts(decltype(ItemList::Items)& List, std::vector<std::uint32_t>& Needy, std::int32_t& Least,
                AheadOf Ahead, unsigned Most = 1) const {
    // Those of Needy[Begin, End) kept in place from Begin: their end, and in Low their
    // lowest sure total.
    auto Judge = [&](std::size_t Begin, std::size_t End, std::int32_t& Low) {
      std::size_t Still = Begin;
      std::int32_t L = INT32_MAX;
      for (std::size_t J = Begin; J < End; ++J) {
        Item& I = List[Needy[J]];
        if (!StillWants(I, Ahead(J))) continue;
        Needy[Still++] = Needy[J];
        L = std::min<std::int32_t>(L, I.Lo);
      }
      Low = L;
      return Still;
    };
    if (PartCount(Needy.size(), Most) == 1) return Needy.resize(Judge(0, Needy.size(), Least));
    std::vector<Part> Parts = PartsOf(Needy.size(), Most);
    std::vector<std::int32_t> Leasts(Parts.size());
    Spread(Parts.size(), [&](std::size_t X) { Parts[X].End = Judge(Parts[X].Begin, Parts[X].End, Leasts[X]); });
    Least = INT32_MAX;
    Gather(Needy, Parts, [&](std::size_t X, std::size_t) { Least = std::min(Least, Leasts[X]); });
  }

  // A few kinds that want in a long list (at most MostRivalled), each against every kind of
  // it as sure as it: in a pool whose brackets are much alike, a kind that will turn out
  // never first there is mostly passed by some kind close to it, long before the branch is
  // split far enough for the two surest to pass it.
  void Rivalled(const Masks& M, Undecided& U, decltype(ItemList::Items)& List, std::vector<std::uint32_t>& Needy,
                std::int32_t& Least) const {
    struct Wanting {
      typename Undecided::Rival R;  // the kind's own row and the games it can still gain
      std::uint32_t X;              // its item
      std::int32_t Lo, Hi, Ahead;
    } Wants[MostRivalled];
    const std::size_t N = Needy.size();
    std::int32_t LeastLo = INT32_MAX;
    for (std::size_t J = 0; J < N; ++J) {
      const Item& I = List[Needy[J]];
      MakeRival(M, U, I.Kind, Wants[J].R);
      Wants[J].X = Needy[J];
      Wants[J].Lo = I.Lo;
      Wants[J].Hi = I.Hi;
      Wants[J].Ahead = 1;
      LeastLo = std::min<std::int32_t>(LeastLo, I.Lo);
    }
    // Only a kind at least as sure can stay ahead of one throughout.
    std::size_t Open = N;
    for (std::size_t O = 0; O < List.size() && Open; ++O) {
      if (O + Ahead < List.size()) __builtin_prefetch(K.PackedRow(List[O + Ahead].Kind));
      const Item D = List[O];
      if (D.Lo < LeastLo) continue;
      std::uint64_t V[2];
      Words(D.Kind, V);
      for (std::size_t J = 0; J < N; ++J) {
        Wanting& W = Wants[J];
        if (W.Ahead < 0 || D.Lo < W.Lo || W.X == O) continue;
        W.Ahead = std::min(W.Ahead, AheadAtMost(W.Hi, D.Lo, W.R, V));
        Open -= W.Ahead < 0;
      }
    }
    Verdicts(List, Needy, Least, [&](std::size_t J) { return Wants[J].Ahead; });
  }

  // Many kinds that want in a list, each against the list's surest kinds, surest first, as
  // far as those at least as sure as it: as many as twice the list's items over the kinds
  // that want, at most MostSurest, so that this costs at most about two reads of the list,
  // and at least FewestSurest, even where nearly every kind of the list wants (as one and
  // two games down, whose lists every branch below is made from). Most such kinds that
  // will not be first there are passed by one of them; where the brackets are much alike,
  // long before the branch is split far enough for the two surest to pass them. The surest
  // are found from a count of the items at each sure total, which is let be where the sure
  // totals spread wider than SurestSpread.
  static constexpr std::size_t MostSurest = 256, FewestSurest = 16;
  static constexpr std::int32_t SurestSpread = 1 << 16;
  void Surest(const Masks& M, Undecided& U, decltype(ItemList::Items)& List, std::vector<std::uint32_t>& Needy,
              std::int32_t& Least, unsigned Most) const {
    const std::size_t Many = std::max(FewestSurest, std::min(MostSurest, 2 * List.size() / Needy.size()));
    std::int32_t LowLo = INT32_MAX, HighLo = INT32_MIN;
    for (const Item& I : List) {
      LowLo = std::min<std::int32_t>(LowLo, I.Lo);
      HighLo = std::max<std::int32_t>(HighLo, I.Lo);
    }
    if (HighLo - LowLo >= SurestSpread) return;
    thread_local std::vector<std::uint32_t> AtLo;
    AtLo.assign(static_cast<std::size_t>(HighLo - LowLo) + 1, 0);
    for (const Item& I : List) ++AtLo[static_cast<std::size_t>(I.Lo - LowLo)];
    // Cut: the lowest sure total the surest reach, where as many are taken as make Many.
    std::int32_t Cut = HighLo;
    std::size_t Above = 0;  // the items above Cut
    while (Cut > LowLo && Above + AtLo[static_cast<std::size_t>(Cut - LowLo)] < Many)
      Above += AtLo[static_cast<std::size_t>(Cut-- - LowLo)];
    // Each of the surest as a rival (see AheadAtMost), made when first needed: most kinds
    // that want are passed by one of the first.
    struct Sure {
      std::int32_t Lo;
      std::uint32_t X;
      bool Made;
      typename Undecided::Rival R;
    };
    // This thread's, named so that the threads that take parts of the weighing below read
    // it, not their own.
    thread_local std::vector<Sure> OwnSurest;
    std::vector<Sure>& Surest = OwnSurest;
    Surest.clear();
    std::size_t AtCut = Many - std::min(Many, Above);  // the items at Cut still to take
    for (std::size_t X = 0; X < List.size(); ++X) {
      const std::int32_t Lo = List[X].Lo;
      if (Lo < Cut || (Lo == Cut && !AtCut)) continue;
      AtCut -= Lo == Cut;
      Surest.push_back({Lo, static_cast<std::uint32_t>(X), false, {}});
    }
    std::stable_sort(Surest.begin(), Surest.end(), [](const Sure& A, const Sure& B) { return A.Lo > B.Lo; });
    // On several threads, each is made at once.
    if (PartCount(Needy.size(), Most) > 1)
      for (Sure& S : Surest) {
        MakeRival(M, U, List[S.X].Kind, S.R);
        S.Made = true;
      }
    Verdicts(List, Needy, Least, [&](std::size_t J) {
      const Item& I = List[Needy[J]];
      std::uint64_t W[2];
      Words(I.Kind, W);
      std::int32_t Ahead = 1;
      for (std::size_t O = 0; O < Surest.size() && Surest[O].Lo >= I.Lo && Ahead >= 0; ++O) {
        Sure& S = Surest[O];
        if (S.X == Needy[J]) continue;
        if (!S.Made) {
          MakeRival(M, U, List[S.X].Kind, S.R);
          S.Made = true;
        }
        Ahead = std::min(Ahead, AheadAtMost(I.Hi, S.Lo, S.R, W));
      }
      return Ahead;
    }, Most);
  }

  // The highest open game the masks leave undecided, or -1.
  int NextGame(const Masks& M) const {
    for (auto It = P.T.Open.rbegin(); It != P.T.Open.rend(); ++It)
      if (M[*It] & (M[*It] - 1)) return *It;
    return -1;
  }

  // Item I into the two highest sure totals and mosts; a kind of several entries counts twice.
  static void AddToTop(const Item& I, TopTwo& Lo, TopTwo& Hi) {
    Lo.Add(I.Lo, I.Kind, !I.Single);
    Hi.Add(I.Hi, I.Kind, !I.Single);
  }

  // Keeps the items that can still be first or stand in the way of one that has something
  // left to find, notes the kinds that are first throughout, and says whether any kind
  // has something left to find in the branch: the root's list, in parts (see Part).
  bool SettleRoot(const Masks& M, ItemList& Branch) {
    TopTwo Lo, Hi;
    for (const Item& I : Branch.Items) AddToTop(I, Lo, Hi);
    return Settle(M, Branch, Lo, Hi, PartsOf(Branch.Items.size(), Ways(true)), true);
  }
  // The same for any branch, given the two highest sure totals and mosts of its items, some of
  // which may have been left out of its list already as below the others' sure totals, and
  // the parts of the list (see Part); none: the whole list, on this thread.
  bool Settle(const Masks& M, ItemList& Branch, const TopTwo& Lo, const TopTwo& Hi, std::vector<Part> Parts = {},
              bool Shared = false) {
    auto& List = Branch.Items;
    const std::size_t Count = std::max<std::size_t>(1, Parts.size());
    std::int32_t Least = INT32_MAX;  // the lowest sure total of a kind that still wants
    thread_local Undecided U;
    U.Made = false;
    U.Rivals[0].Kind = U.Rivals[1].Kind = NoItem;
    Branch.Needy.clear();
    if (Count == 1) {
      List.resize(FirstPass(M, U, List, 0, List.size(), Lo, Hi, Branch.Needy, Least));
    } else {
      std::vector<std::vector<std::uint32_t>> Needy(Count);
      std::vector<std::int32_t> Leasts(Count, INT32_MAX);
      Spread(Count, [&](std::size_t X) {
        Undecided Own;
        Parts[X].End = FirstPass(M, Own, List, Parts[X].Begin, Parts[X].End, Lo, Hi, Needy[X], Leasts[X]);
      });
      Gather(List, Parts, [&](std::size_t X, std::size_t To) {
        for (const std::uint32_t N : Needy[X]) Branch.Needy.push_back(static_cast<std::uint32_t>(N - Parts[X].Begin + To));
        Least = std::min(Least, Leasts[X]);
      });
    }
    if (!Branch.Needy.empty() && List.size() > ShortList) {
      if (Branch.Needy.size() > MostRivalled) {
        if (Shortcuts.Surest) Surest(M, U, List, Branch.Needy, Least, Ways(Shared));
      } else if (List.size() / Branch.Needy.size() >= Shortcuts.RivalsFrom) {
        Rivalled(M, U, List, Branch.Needy, Least);
      }
    }
    MergeAlike(M, U, List);
    Dominated(M, U, List, Ways(Shared));
    // A kind whose most is below the sure total of every kind that still wants stands in
    // no one's way here, and the kinds that want only grow fewer down the branch (nor does
    // a kind merged into one alike above).
    const unsigned Last = Ways(Shared);
    Surer Top;
    if (PartCount(List.size(), Last) == 1) {
      List.resize(LastPass(List, 0, List.size(), Branch.Needy.data(), Branch.Needy.size(), Least, Top));
    } else {
      Parts = PartsOf(List.size(), Last);
      std::vector<Surer> Tops(Parts.size());
      std::vector<Part> Wanting(Parts.size());  // each part's places in the needy list
      for (std::size_t X = 0; X < Parts.size(); ++X) {
        Wanting[X].Begin = X ? Wanting[X - 1].End : 0;
        Wanting[X].End = static_cast<std::size_t>(
            std::lower_bound(Branch.Needy.begin(), Branch.Needy.end(), Parts[X].End) - Branch.Needy.begin());
      }
      Spread(Parts.size(), [&](std::size_t X) {
        Parts[X].End = LastPass(List, Parts[X].Begin, Parts[X].End, Branch.Needy.data() + Wanting[X].Begin,
                                Wanting[X].End - Wanting[X].Begin, Least, Tops[X]);
      });
      Gather(List, Parts, [&](std::size_t X, std::size_t To) {
        const std::size_t Shift = Parts[X].Begin - To;
        for (std::size_t J = Wanting[X].Begin; J < Wanting[X].End; ++J)
          Branch.Needy[J] -= static_cast<std::uint32_t>(Shift);
        for (int T = 0; T < 2; ++T)
          if (Tops[X].At[T] != UINT32_MAX) Top.Add(static_cast<std::uint32_t>(Tops[X].At[T] - Shift), Tops[X].Lo[T]);
      });
    }
    Branch.Top = {Top.At[0], Top.At[1]};
    Branch.Floor = Lo.Second;
    return !Branch.Needy.empty();
  }

  // The first pass of settling, over the items [Begin, End) of a list, kept in place from
  // Begin: the items at or above the others' highest sure total, each kind that wants
  // weighed against the two surest, the kinds first throughout noted. Needy gets the
  // places of the kinds that still want, Least their lowest sure total; the end of the
  // items kept is returned.
  std::size_t FirstPass(const Masks& M, Undecided& U, decltype(ItemList::Items)& List, std::size_t Begin,
                        std::size_t End, const TopTwo& Lo, const TopTwo& Hi, std::vector<std::uint32_t>& Needy,
                        std::int32_t& LeastOut) {
    std::size_t Kept = Begin;
    std::int32_t Least = LeastOut;  // held here: the threads' figures lie side by side
    // A block at a time: the items at or above the others' highest sure total, in order,
    // and among them the places of the kinds not done yet, whose flags are read next, taken
    // without a branch, as which item is which follows no pattern. A kind done stays done
    // in every branch below (its flags only gain, its NoAlone is handed down): its flags
    // need not be read again. A short list is one block, so that its rivals below (the
    // items kept) are all in place.
    constexpr std::size_t Block = 4096;
    std::uint32_t Undone[Block];
    const bool Short = List.size() <= ShortList;
    for (std::size_t Start = Begin; Start < End; Start += Block) {
      std::size_t Undones = 0;
      const std::size_t Stop = std::min(End, Start + Block);
      for (std::size_t X = Start; X < Stop; ++X) {
        const Item I = List[X];
        const bool Above = I.Hi >= Lo.Other(I.Kind);
        List[Kept] = I;
        Undone[Undones] = static_cast<std::uint32_t>(Kept);
        Undones += Above & !I.Done;
        Kept += Above;
      }
      for (std::size_t X = 0; X < Undones; ++X) {
        Item& At = List[Undone[X]];
        Item I = At;
        const std::int32_t Floor = Lo.Other(I.Kind);
        const bool Single = I.Single;
        auto Wants = [&](std::uint8_t F) {
          return !(F & SharedFound) || (Single && !I.NoAlone && !(F & AloneFound) && I.Hi > Floor);
        };
        std::uint8_t F = Flags[I.Kind].load(std::memory_order_relaxed);
        auto Keep = [&] {
          I.Done = (F & SharedFound) && (!Single || I.NoAlone || (F & AloneFound));
          At = I;
        };
        if (Wants(F)) {
          const std::int32_t Ceiling = Hi.Other(I.Kind);
          if (I.Lo >= Ceiling) {
            F |= SharedFound | (Single && I.Lo > Ceiling ? AloneFound : 0);
            Flags[I.Kind].fetch_or(F & (SharedFound | AloneFound), std::memory_order_relaxed);
          }
          if (Wants(F)) {
            // A kind that some other kind beats in every outcome here is never first here,
            // nor in the way of any kind that the other does not already stop.
            // The rivals tried: the two surest kinds, and in a short list every kind.
            std::int32_t Ahead = 1;
            auto Against = [&](std::uint32_t By, std::int32_t ByLo, int Surest = -1) {
              if (By == NoItem || By == I.Kind || Ahead < 0) return;
              Ahead = std::min(Ahead, Surest >= 0 ? LeadOnSurest(M, U, I, Surest, By, ByLo) : Lead(M, U, I, By, ByLo));
            };
            Against(Lo.Holder, Lo.First, 0);
            Against(Lo.Runner, Lo.RunnerValue, 1);
            if (Ahead > 0 && Short)
              for (std::size_t O = Begin; O < Kept; ++O) Against(List[O].Kind, List[O].Lo);
            // Left for the pass below to let go of (a most below every sure total).
            if (Ahead < 0) {
              At.Hi = Gone;
              continue;
            }
            // Level with another kind at best, it is never alone first here.
            if (Ahead == 0) I.NoAlone = 1;
            if (!Wants(F)) {
              Keep();
              continue;
            }
            Needy.push_back(Undone[X]);
            Least = std::min<std::int32_t>(Least, I.Lo);
          }
        }
        Keep();
      }
    }
    LeastOut = Least;
    return Kept;
  }

  // The two surest items of a list, in list order among equals.
  struct Surer {
    std::uint32_t At[2] = {UINT32_MAX, UINT32_MAX};
    // Below every sure total, so that the first item sets both.
    std::int32_t Lo[2] = {Impossible - 1, Impossible - 1};
    void Add(std::uint32_t X, std::int32_t L) {
      if (L > Lo[0]) {
        At[1] = At[0];
        Lo[1] = Lo[0];
        At[0] = X;
        Lo[0] = L;
      } else if (L > Lo[1]) {
        At[1] = X;
        Lo[1] = L;
      }
    }
  };
  // The last pass of settling over the items [Begin, End), kept in place from Begin: a
  // kind whose most is below Least goes unless it wants, the places of the Count kinds
  // that want at Needy are moved with them, and Top gets the two surest. The end of the
  // items kept is returned.
  std::size_t LastPass(decltype(ItemList::Items)& List, std::size_t Begin, std::size_t End, std::uint32_t* Needy,
                       std::size_t Count, std::int32_t Least, Surer& Top) const {
    // The two surest are held here, where no store to the list can touch them.
    Surer T;
    std::size_t Next = Begin, Want = 0;
    for (std::size_t X = Begin; X < End; ++X) {
      const Item I = List[X];
      const bool Wanting = Want < Count && Needy[Want] == X;
      if (!Wanting && I.Hi < Least) continue;
      if (Wanting) Needy[Want++] = static_cast<std::uint32_t>(Next);
      T.Add(static_cast<std::uint32_t>(Next), I.Lo);
      List[Next++] = I;
    }
    Top = T;
    return Next;
  }

  // Kinds done that picked alike in every game the branch leaves open gain alike in every
  // outcome below it: the one with the highest sure total is always at least as high as
  // the others, so it stands for them all, as several kinds where some are level with it
  // (each of them then ties it throughout), and the others are let go (their most marked
  // Gone, for the pass after to drop). A kind done only stands in others' way, and a kind
  // that wants is never merged. Where the picks are spread (coin tosses), such kinds are
  // rare, and a list that finds few has the next lists skip the pass.
  struct AlikeTable {
    // A place a word: a check of the picks in the open games (the low half of their hash)
    // above the item standing for them, + 1 (0 for none).
    std::vector<std::uint64_t> Place;
    unsigned Skip = 0;  // the lists to pass over before trying again
  };
  // Only lists long enough to be read by many branches below are merged (MergeFrom items
  // or more): a shorter one costs more to merge than its branches would read.
  static constexpr std::size_t AlikeMost = std::size_t{1} << 18;
  __attribute__((noinline)) void MergeAlike(const Masks& M, Undecided& U, decltype(ItemList::Items)& List) const {
    if (List.size() < Shortcuts.MergeFrom || List.size() > AlikeMost) return;
    thread_local AlikeTable T;
    if (T.Skip) {
      --T.Skip;
      return;
    }
    // The bits of the open games' numbers in a row's two words.
    Make(M, U);
    std::uint64_t Open[2] = {0, 0};
    for (const std::uint32_t C : U.Column) Open[WordOf[C]] |= FieldOf[C];
    auto Alike = [&](std::uint32_t Kind, std::uint64_t* W) {
      Words(Kind, W);
      W[0] &= Open[0];
      W[1] &= Open[1];
    };
    std::size_t Places = 1024;
    while (Places < 2 * List.size()) Places *= 2;
    const int Shift = 64 - __builtin_ctzll(Places);
    T.Place.assign(Places, 0);
    std::uint64_t* Table = T.Place.data();
    std::size_t Merged = 0;
    // The kinds done are hashed a block at a time and their places asked for before any is
    // looked at: the table is read at random, and far larger than a core's cache.
    constexpr std::size_t Block = 32;
    struct Hashed {
      std::uint32_t X;
      std::uint64_t Hash, W[2];
    } Hashes[Block];
    for (std::size_t Begin = 0; Begin < List.size(); Begin += Block) {
      const std::size_t End = std::min(List.size(), Begin + Block);
      std::size_t N = 0;
      for (std::size_t X = Begin; X < End; ++X) {
        if (!List[X].Done) continue;
        Hashed& H = Hashes[N++];
        H.X = static_cast<std::uint32_t>(X);
        Alike(List[X].Kind, H.W);
        H.Hash = (H.W[0] ^ (H.W[1] * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
        __builtin_prefetch(Table + (H.Hash >> Shift));
      }
      for (std::size_t J = 0; J < N; ++J) {
        const Hashed& H = Hashes[J];
        Item& I = List[H.X];
        const std::uint64_t Check = H.Hash << 32;
        std::size_t At = H.Hash >> Shift;
        for (;; At = (At + 1) & (Places - 1)) {
          if (!Table[At]) break;
          if ((Table[At] & ~std::uint64_t{UINT32_MAX}) != Check) continue;
          std::uint64_t V[2];
          Alike(List[(Table[At] & UINT32_MAX) - 1].Kind, V);
          if (V[0] == H.W[0] && V[1] == H.W[1]) break;
        }
        if (!Table[At]) {
          Table[At] = Check | (H.X + 1);
          continue;
        }
        Item& By = List[(Table[At] & UINT32_MAX) - 1];
        ++Merged;
        if (I.Lo > By.Lo) {
          By.Hi = Gone;
          Table[At] = Check | (H.X + 1);
        } else {
          if (I.Lo == By.Lo) By.Single = 0;
          I.Hi = Gone;
        }
      }
    }
    // Where few merge, the table is let go too: it is kept only while it earns its room.
    if (Merged * 16 < List.size()) {
      T.Skip = 63;
      std::vector<std::uint64_t>().swap(T.Place);
    }
  }

  // A kind done that some other kind done is at least as high as in every outcome of the
  // branch is let go (its most marked Gone, for the pass after to drop): the other stands
  // in the way of every kind that it would, here and in every branch below, and is kept,
  // or let go in turn for one at least as high as itself. A kind that wants stands for no
  // other: one level with it at best would keep it from being alone first. The others are
  // the list's few surest kinds done (a kind is never higher than another where its
  // AheadAtMost is 0 or less). In a pool whose brackets are much alike, most kinds done in
  // a long list are let go so.
  static constexpr std::size_t Dominators = 8;
  void Dominated(const Masks& M, Undecided& U, decltype(ItemList::Items)& List, unsigned Most) const {
    if (List.size() < Shortcuts.DominatedFrom) return;
    struct Dominator {
      std::int32_t Lo;
      std::uint32_t X;
      typename Undecided::Rival R;
    } By[Dominators];
    // The surest kinds done, surest first.
    std::size_t Count = 0;
    for (std::size_t X = 0; X < List.size(); ++X) {
      const Item& I = List[X];
      if (!I.Done || I.Hi == Gone || (Count == Dominators && I.Lo <= By[Count - 1].Lo)) continue;
      std::size_t At = std::min(Count, Dominators - 1);
      for (; At > 0 && By[At - 1].Lo < I.Lo; --At) By[At] = By[At - 1];
      By[At].Lo = I.Lo;
      By[At].X = static_cast<std::uint32_t>(X);
      Count = std::min(Count + 1, Dominators);
    }
    if (Count == 0) return;
    // Those are kept: two level throughout would otherwise let each other go.
    std::uint32_t Kept[Dominators];
    for (std::size_t J = 0; J < Count; ++J) {
      MakeRival(M, U, List[By[J].X].Kind, By[J].R);
      Kept[J] = By[J].X;
    }
    std::sort(Kept, Kept + Count);
    auto Weigh = [&](std::size_t Begin, std::size_t End) {
      std::size_t Next = static_cast<std::size_t>(std::lower_bound(Kept, Kept + Count, Begin) - Kept);
      for (std::size_t X = Begin; X < End; ++X) {
        Item& I = List[X];
        if (Next < Count && Kept[Next] == X) {
          ++Next;
          continue;
        }
        // None is higher than another whose sure total is below its own.
        if (!I.Done || I.Hi == Gone || I.Lo > By[0].Lo) continue;
        std::uint64_t W[2];
        Words(I.Kind, W);
        for (std::size_t J = 0; J < Count && By[J].Lo >= I.Lo; ++J)
          if (AheadAtMost(I.Hi, By[J].Lo, By[J].R, W) <= 0) {
            I.Hi = Gone;
            break;
          }
      }
    };
    if (PartCount(List.size(), Most) == 1) return Weigh(0, List.size());
    const std::vector<Part> Parts = PartsOf(List.size(), Most);
    Spread(Parts.size(), [&](std::size_t X) { Weigh(Parts[X].Begin, Parts[X].End); });
  }

  // Whether some kind that wants in the parent may still want in the branch the changes
  // make, judged on those kinds and the two surest of the parent alone.
  bool Worth(const ItemList& Parent, const std::vector<Change>& Changes) const {
    std::int32_t TopLo[2] = {Impossible, Impossible};
    std::uint32_t TopKind[2] = {NoItem, NoItem};
    for (int T = 0; T < 2; ++T)
      if (Parent.Top[T] != UINT32_MAX) {
        Item Top = Parent.Items[Parent.Top[T]];
        Apply(Top, Changes);
        TopLo[T] = Top.Lo;
        TopKind[T] = Top.Kind;
      }
    for (const std::uint32_t X : Parent.Needy) {
      Item I = Parent.Items[X];
      Apply(I, Changes);
      std::int32_t Floor = Parent.Floor;
      for (int T = 0; T < 2; ++T)
        if (TopKind[T] != I.Kind) Floor = std::max(Floor, TopLo[T]);
      if (I.Hi < Floor) continue;
      const std::uint8_t F = Flags[I.Kind].load(std::memory_order_relaxed);
      if (!(F & SharedFound) || (I.Single && !I.NoAlone && !(F & AloneFound) && I.Hi > Floor)) return true;
    }
    return false;
  }

  // The branch's list from its parent's, a Shared list in parts (see Part); whether it is
  // worth following.
  bool Branch(const Masks& M, const ItemList& Parent, const std::vector<Change>& Changes, ItemList& Out,
              bool Shared = false) {
    if (!Worth(Parent, Changes)) return false;
    TopTwo Lo, Hi;
    const unsigned Most = Ways(Shared);
    if (PartCount(Parent.Items.size(), Most) == 1) {
      Scan(Parent, Changes, Lo, Hi, Out.Items);
      return Settle(M, Out, Lo, Hi, {}, Shared);
    }
    std::vector<Part> Parts = PartsOf(Parent.Items.size(), Most);
    // Each part's items kept where they lie, to be settled there.
    Out.Items.resize(Parent.Items.size());
    std::vector<TopTwo> Los(Parts.size()), His(Parts.size());
    Spread(Parts.size(), [&](std::size_t X) {
      std::size_t To = Parts[X].Begin;
      for (std::size_t Start = Parts[X].Begin; Start < Parts[X].End; Start += ScanBlock)
        To += ScanFrom(Parent, Changes, Start, std::min(Parts[X].End, Start + ScanBlock), Los[X], His[X],
                       Out.Items.data() + To);
      Parts[X].End = To;
    });
    Lo = Los[0];
    Hi = His[0];
    for (std::size_t X = 1; X < Parts.size(); ++X) {
      Lo.Merge(Los[X]);
      Hi.Merge(His[X]);
    }
    return Settle(M, Out, Lo, Hi, std::move(Parts), Shared);
  }

  // Takes the parent's items as the changes leave them, in order, into Out, and the two
  // highest sure totals and mosts of the branch into Lo and Hi. The parent's floor bars
  // here too: sure totals only grow down a branch. An item whose most is below the sure
  // total of some other kind is never first in the branch either, and settling would drop
  // it: after each block of the parent's items, the block's are counted in Lo and Hi and
  // those below the others' highest sure total so far are let go, so that the list holds
  // what settling keeps and a block more, not about ten times that, while settling reads
  // the same figures. The last block's are left to settling, which lets go of them against
  // the final figures anyway. (Counting each item as it comes, in the same loop, was
  // slower.)
  static constexpr std::size_t ScanBlock = 4096;
  void Scan(const ItemList& Parent, const std::vector<Change>& Changes, TopTwo& LoOut, TopTwo& HiOut,
            decltype(ItemList::Items)& Out) const {
    TopTwo Lo, Hi;  // held here, where no store to the list can touch them
    const auto& From = Parent.Items;
    Out.clear();
    for (std::size_t Start = 0; Start < From.size(); Start += ScanBlock) {
      const std::size_t Mark = Out.size(), End = std::min(From.size(), Start + ScanBlock);
      Out.resize(Mark + (End - Start));
      Out.resize(Mark + ScanFrom(Parent, Changes, Start, End, Lo, Hi, Out.data() + Mark));
    }
    LoOut = Lo;
    HiOut = Hi;
  }
  // One block of Scan, the parent's items [Start, End), into To; how many it keeps.
  std::size_t ScanFrom(const ItemList& Parent, const std::vector<Change>& Changes, std::size_t Start, std::size_t End,
                       TopTwo& LoOut, TopTwo& HiOut, Item* To) const {
    const auto& From = Parent.Items;
    TopTwo Lo = LoOut, Hi = HiOut;
    // Each item is moved where it lands in the list and kept by leaving it there.
    std::size_t Taken = 0;
    for (std::size_t X = Start; X < End; ++X) {
      // The kinds' picks lie apart, as the list has let go of kinds between: ask for
      // those a few items on early.
      if (X + Ahead < From.size()) __builtin_prefetch(K.PackedRow(From[X + Ahead].Kind));
      Item I = From[X];
      Apply(I, Changes);
      To[Taken] = I;
      Taken += I.Hi >= Parent.Floor;
    }
    for (std::size_t X = 0; X < Taken; ++X) AddToTop(To[X], Lo, Hi);
    LoOut = Lo;
    HiOut = Hi;
    if (End == From.size()) return Taken;
    // The others' highest sure total only grows as more items come.
    std::size_t Kept = 0;
    for (std::size_t X = 0; X < Taken; ++X) {
      const Item I = To[X];
      To[Kept] = I;
      Kept += I.Hi >= Lo.Other(I.Kind);
    }
    return Kept;
  }

  struct Worker {
    Sweep& S;
    std::vector<ItemList> Lists;  // by depth
    ItemList Scratch;              // the list a branch starts from
    std::vector<std::vector<Change>> Changes;
    std::uint64_t Steps = 0;
    explicit Worker(Sweep& Sw) : S(Sw), Lists(GameCount + 1), Changes(GameCount + 1) {}

    void Explore(const Masks& M, const ItemList& List, std::size_t Depth) {
      if (S.Stop.load(std::memory_order_relaxed)) return;
      if (((Steps++ & 15) == 0 || List.Items.size() > 4096) && Clock::now() > S.Deadline) {
        S.Stop = true;
        return;
      }
      const int G = S.NextGame(M);
      if (G < 0) return;
      std::pair<int, int> Order[64];
      const int N = S.WinnersInOrder(M, G, List, Order);
      for (int I = 0; I < N; ++I) {
        Masks Inner = M;
        S.Decide(Inner, G, std::uint64_t{1} << Order[I].second, Changes[Depth]);
        if (S.Branch(Inner, List, Changes[Depth], Lists[Depth])) Explore(Inner, Lists[Depth], Depth + 1);
      }
    }
  };

  // The slots that can win game G in a branch, in the order to follow them: the winners
  // the most wanting kinds picked first, as a kind found first there has nothing left to
  // find in the branches after. Order gets (less the kinds that picked it, slot).
  int WinnersInOrder(const Masks& M, int G, const ItemList& List, std::pair<int, int>* Order) const {
    int N = 0;
    for (std::uint64_t Bits = M[G]; Bits; Bits &= Bits - 1) Order[N++] = {0, __builtin_ctzll(Bits)};
    if (Column[G] >= 0 && N > 1) {
      const std::size_t C = static_cast<std::size_t>(Column[G]);
      for (const std::uint32_t X : List.Needy) {
        const std::uint8_t Id = K.Pick(List.Items[X].Kind, C);
        for (int I = 0; I < N; ++I) Order[I].first -= P.T.NameId[Order[I].second] == Id;
      }
      std::sort(Order, Order + N);
    }
    return N;
  }

  // Kids, the children of the branch M whose list is List, in the order to follow them.
  void Order(const Masks& M, const ItemList& List, std::vector<Masks>& Kids) const {
    const int G = NextGame(M);
    if (G < 0) return;
    std::pair<int, int> By[64];
    const int N = WinnersInOrder(M, G, List, By);
    std::vector<Masks> Sorted;
    for (int I = 0; I < N; ++I)
      for (const Masks& Kid : Kids)
        if (Kid[G] == std::uint64_t{1} << By[I].second) Sorted.push_back(Kid);
    if (Sorted.size() == Kids.size()) Kids = std::move(Sorted);
  }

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

  void Run(unsigned Workers) {
    Threads = Workers;
    const Masks Root = P.T.CanWin;
    std::vector<Change> All;
    Diff(nullptr, Root, All);
    ItemList List;
    List.Items.resize(K.Count());
    ParallelRuns(K.Count(), 4096, Threads, [&](std::size_t Begin, std::size_t End) {
      for (std::size_t X = Begin; X < End; ++X) {
        const Total B = static_cast<Total>(Base(static_cast<std::uint32_t>(X)));
        List.Items[X] = {static_cast<std::uint32_t>(X), 0, !K.Many[X], 0, B, B};
        Apply(List.Items[X], All);
      }
    });
    const bool Open = SettleRoot(Root, List);
    OnBoard = true;
    if (!Open) return;
    // Every thread takes branches three games down, each from its parent's list. The lists
    // one and two games down are held in common: each is made once, from its own parent's,
    // by the first thread to need it, and let go once every branch below has made its own
    // from it. So a large pool's sweep holds a few lists of that size, not one a thread.
    struct Shared {
      Masks M;
      Shared* Up = nullptr;  // null one game down: made from the root's list
      ItemList List;
      bool Made = false, Open = false, Marked = false;
      bool Ready = false;  // made, under BoardLock
      std::mutex Lock;
      std::atomic<std::size_t> Left{0};  // the branches below yet to make their lists from it
      std::vector<Masks> Kids;           // the branches below, in the order taken
      std::atomic<std::size_t> Taken{0};
    };
    std::once_flag RootMarked;
    auto MarkCut = [&](const ItemList& L) {
      for (const std::uint32_t X : L.Needy) Flags[L.Items[X].Kind].fetch_or(CutShort, std::memory_order_relaxed);
    };
    // Past the deadline a list is not made: every kind that wants anything in the list it
    // would come from may want it below.
    auto MarkOnce = [&](Shared* S) {
      if (!S) return std::call_once(RootMarked, [&] { MarkCut(List); });
      std::lock_guard<std::mutex> Hold(S->Lock);
      if (!S->Marked) MarkCut(S->List);
      S->Marked = true;
    };
    // The branch below S (or the root) has made its list, or never will.
    auto Done = [&](Shared* S) {
      if (S && --S->Left == 0) {
        std::lock_guard<std::mutex> Hold(S->Lock);
        S->List = ItemList{};
      }
    };
    std::function<void(Shared&)> Make = [&](Shared& S) {
      // A thread that waits for the list takes parts of the lists being made until it is.
      std::unique_lock<std::mutex> Hold(S.Lock, std::try_to_lock);
      if (!Hold.owns_lock()) {
        {
          std::unique_lock<std::mutex> Board(BoardLock);
          Help(Board, [&] { return S.Ready; });
        }
        Hold.lock();
      }
      if (S.Made) return;
      if (S.Up) Make(*S.Up);
      const bool From = !S.Up || S.Up->Open;
      if (From && Stop.load(std::memory_order_relaxed)) {
        MarkOnce(S.Up);
      } else if (From) {
        std::vector<Change> C;
        Diff(S.Up ? &S.Up->M : &Root, S.M, C);
        // Held while its branches make theirs: kept in room of just its size.
        S.Open = Branch(S.M, S.Up ? S.Up->List : List, C, S.List, true);
        S.List.Items.shrink_to_fit();
        if (S.Open) Order(S.M, S.List, S.Kids);
      }
      S.Made = true;
      {
        std::lock_guard<std::mutex> Board(BoardLock);
        S.Ready = true;
      }
      BoardWake.notify_all();
      Done(S.Up);
    };
    // The branches one and two games down (a leaf stands for its own branch below), and
    // the tasks: each branch three games down, with the branch above it.
    std::vector<std::unique_ptr<Shared>> Ones, Twos;
    struct Task {
      Shared* Up;
      double Key;  // the order taken in
    };
    std::vector<Task> Tasks;  // a task of a branch two games down takes the next of its Kids
    auto Below = [&](const Masks& M) {
      std::vector<Masks> Kids = Children(M);
      if (Kids.empty()) Kids.push_back(M);
      return Kids;
    };
    // A list is made by the first branch below it while the other threads still run the
    // branches before: the first task below each branch two games down is taken four
    // such branches early (their lists are small), and below each branch one game down,
    // one such branch early, so that few threads wait for a list and few are held at once.
    // Making a list two games down takes about as long as a few of the tasks below it, as
    // nearly every kind still wants something there, but it is made in parts (see Part).
    constexpr std::size_t TwosEarly = 4;
    std::size_t OneStart = 0, LastOneStart = 0;
    std::vector<std::size_t> TwoStarts;
    for (const Masks& One : Below(Root)) {
      Ones.push_back(std::make_unique<Shared>());
      Shared& O = *Ones.back();
      O.M = One;
      LastOneStart = OneStart;
      OneStart = Tasks.size();
      const std::vector<Masks> TwoMasks = Below(One);
      O.Left = TwoMasks.size();
      for (std::size_t J = 0; J < TwoMasks.size(); ++J) {
        Twos.push_back(std::make_unique<Shared>());
        Shared& Tw = *Twos.back();
        Tw.M = TwoMasks[J];
        Tw.Up = &O;
        TwoStarts.push_back(Tasks.size());
        const std::size_t Early = TwoStarts[TwoStarts.size() - 1 - std::min(TwoStarts.size() - 1, TwosEarly)];
        Tw.Kids = Below(Tw.M);
        Tw.Left = Tw.Kids.size();
        for (std::size_t I = 0; I < Tw.Kids.size(); ++I) {
          double Key = static_cast<double>(Tasks.size());
          if (I == 0)
            Key = J == 0 ? static_cast<double>(LastOneStart) - 0.25
                         : std::max(static_cast<double>(Early), static_cast<double>(OneStart)) - 0.5;
          Tasks.push_back({&Tw, Key});
        }
      }
    }
    std::stable_sort(Tasks.begin(), Tasks.end(), [](const Task& A, const Task& B) { return A.Key < B.Key; });
    std::mutex IdleLock;
    std::vector<std::unique_ptr<Worker>> Idle;
    auto Take = [&](std::size_t T) {
      // A worker is handed from branch to branch, so its lists keep their room.
      std::unique_ptr<Worker> W;
      {
        std::lock_guard<std::mutex> Hold(IdleLock);
        if (!Idle.empty()) {
          W = std::move(Idle.back());
          Idle.pop_back();
        }
      }
      if (!W) W = std::make_unique<Worker>(*this);
      Shared& Pa = *Tasks[T].Up;
      Make(Pa);
      const Masks& M = Pa.Kids[Pa.Taken++];
      bool Follow = false;
      if (Pa.Open && Stop.load(std::memory_order_relaxed)) {
        MarkOnce(&Pa);
      } else if (Pa.Open) {
        Diff(&Pa.M, M, W->Changes[GameCount]);
        Follow = Branch(M, Pa.List, W->Changes[GameCount], W->Scratch);
      }
      Done(&Pa);
      if (Follow) {
        if (!Stop.load(std::memory_order_relaxed)) W->Explore(M, W->Scratch, 0);
        // Past the deadline the branch may hold more for the kinds that want in it.
        if (Stop.load(std::memory_order_relaxed)) MarkCut(W->Scratch);
      }
      std::lock_guard<std::mutex> Hold(IdleLock);
      Idle.push_back(std::move(W));
    };
    // The tasks in order; a thread that finds none left takes parts of the lists still
    // being made, until every thread has done so.
    std::atomic<std::size_t> Next{0};
    std::size_t Running = Threads;  // under BoardLock
    Parallel(Threads, Threads, [&](std::size_t) {
      for (std::size_t T; (T = Next.fetch_add(1)) < Tasks.size();) Take(T);
      std::unique_lock<std::mutex> Board(BoardLock);
      if (--Running == 0) BoardWake.notify_all();
      Help(Board, [&] { return Running == 0; });
    });
  }
};

std::uint64_t RowHash(const std::uint8_t* Row, std::size_t N, std::int32_t Base) {
  std::uint64_t H = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(Base);
  for (std::size_t I = 0; I < N; ++I) H = (H ^ Row[I]) * 0x100000001B3ull;
  return H ^ H >> 29;
}

// Numbers the kinds in the order of their picks from the final down, the weightiest games
// first as the sweep takes them, so that the kinds a branch keeps lie near one another in
// the packed picks and the flags: a branch's list then reads them nearly in a row.
void NumberByPicks(EntryKinds& K, const EntryTable& E, const std::vector<std::array<std::uint8_t, 256>>& Number,
                   unsigned Threads) {
  const std::size_t G = Number.size();
  constexpr std::size_t Chunk = 1 << 14;
  const std::uint32_t N = K.Count();
  // Each kind's key: its picks' numbers from the final down, as many as 64 bits hold.
  std::vector<std::uint64_t> Key(N);
  ParallelRuns(N, Chunk, Threads, [&](std::size_t Begin, std::size_t End) {
    for (std::size_t Kind = Begin; Kind < End; ++Kind) {
      const std::uint8_t* Row = E.Row(K.FirstEntry[Kind]);
      std::uint64_t V = 0;
      unsigned Used = 0;
      for (std::size_t J = G; J-- > 0;) {
        const unsigned Width = static_cast<unsigned>(__builtin_popcount(K.Mask[J]));
        if (Used + Width > 64) break;
        V = V << Width | Number[J][Row[J]];
        Used += Width;
      }
      Key[Kind] = Used ? V << (64 - Used) : 0;
    }
  });
  std::vector<std::uint32_t> Order(N);
  for (std::uint32_t X = 0; X < N; ++X) Order[X] = X;
  SortInParts(Order, Threads, [&](std::uint32_t X, std::uint32_t Y) { return Key[X] != Key[Y] ? Key[X] < Key[Y] : X < Y; });
  LetGo(Key);
  std::vector<std::uint32_t> NewOf(N);
  std::vector<std::uint8_t> Many(N);
  for (std::uint32_t X = 0; X < N; ++X) {
    NewOf[Order[X]] = X;
    Many[X] = K.Many[Order[X]];
    Order[X] = K.FirstEntry[Order[X]];
  }
  K.FirstEntry = std::move(Order);
  K.Many = std::move(Many);
  for (std::uint32_t& Of : K.OfEntry) Of = NewOf[Of];
}

}  // namespace

EntryKinds GroupKinds(const Pool& P, unsigned Threads) {
  const EntryTable& E = P.Entries;
  const std::size_t G = P.T.Open.size();
  EntryKinds K;
  K.OfEntry.resize(E.Count);
  std::size_t Slots = 16;
  while (Slots < 2 * static_cast<std::size_t>(E.Count)) Slots *= 2;
  // Each entry's place in the table, found on every thread.
  std::vector<std::uint32_t> Place(E.Count);
  constexpr std::size_t Chunk = 1 << 14;
  ParallelRuns(E.Count, Chunk, Threads, [&](std::size_t Begin, std::size_t End) {
    for (std::size_t X = Begin; X < End; ++X) {
      const auto Entry = static_cast<std::uint32_t>(X);
      Place[X] = static_cast<std::uint32_t>(RowHash(E.Row(Entry), G, E.Base[X]) & (Slots - 1));
    }
  });
  // The table is cut into regions by a place's highest bits, each probed within itself: each
  // thread takes the entries of its own regions, in file order, and asks for their places
  // a few entries ahead. A place holds the first entry of its kind.
  const int RegionBits = Slots >= (std::size_t{1} << 12) ? 6 : 0;
  const std::size_t Regions = std::size_t{1} << RegionBits, RegionSlots = Slots >> RegionBits;
  const int Shift = __builtin_ctzll(RegionSlots);
  std::vector<std::uint32_t> Table(Slots, UINT32_MAX);
  std::vector<std::uint8_t> Many(E.Count);  // by first entry
  const unsigned Workers = static_cast<unsigned>(std::min<std::size_t>(Threads, Regions));
  Parallel(Workers, Workers, [&](std::size_t W) {
    const std::size_t From = Regions * W / Workers, To = Regions * (W + 1) / Workers;
    std::vector<std::uint32_t> Mine;
    for (std::uint32_t X = 0; X < E.Count; ++X)
      if (const std::size_t R = Place[X] >> Shift; R >= From && R < To) Mine.push_back(X);
    constexpr std::size_t Ahead = 16;
    for (std::size_t I = 0; I < Mine.size(); ++I) {
      if (I + Ahead < Mine.size()) __builtin_prefetch(&Table[Place[Mine[I + Ahead]]]);
      const std::uint32_t X = Mine[I];
      const std::uint8_t* Row = E.Row(X);
      const std::size_t Region = Place[X] & ~(RegionSlots - 1);
      for (std::size_t At = Place[X];; At = Region | ((At + 1) & (RegionSlots - 1))) {
        const std::uint32_t First = Table[At];
        if (First == UINT32_MAX) {
          Table[At] = X;
          K.OfEntry[X] = X;
          break;
        }
        if (E.Base[First] == E.Base[X] && (G == 0 || std::memcmp(E.Row(First), Row, G) == 0)) {
          K.OfEntry[X] = First;
          Many[First] = 1;
          break;
        }
      }
    }
  });
  // The kinds numbered in the file order of their first entries.
  for (std::uint32_t X = 0; X < E.Count; ++X) {
    const std::uint32_t First = K.OfEntry[X];
    if (First == X) {
      K.OfEntry[X] = K.Count();
      K.FirstEntry.push_back(X);
      K.Many.push_back(Many[X]);
    } else {
      K.OfEntry[X] = K.OfEntry[First];
    }
  }
  LetGo(Many);
  LetGo(Table);
  LetGo(Place);
  // The picks packed: each open game's names that can still win it, numbered from 1.
  K.Bit.resize(G);
  K.Mask.resize(G);
  K.NameOf.resize(G);
  std::vector<std::array<std::uint8_t, 256>> Number(G);
  std::size_t Bits = 0;
  for (std::size_t J = 0; J < G; ++J) {
    Number[J].fill(0);
    K.NameOf[J].fill(NoPick);
    std::uint32_t Names = 0;
    for (std::uint64_t Slots = P.T.CanWin[P.T.Open[J]]; Slots; Slots &= Slots - 1) {
      const std::uint8_t Id = P.T.NameId[__builtin_ctzll(Slots)];
      if (!Number[J][Id]) {
        Number[J][Id] = static_cast<std::uint8_t>(++Names);
        K.NameOf[J][Names] = Id;
      }
    }
    int Width = 0;
    while ((1u << Width) <= Names) ++Width;
    K.Bit[J] = static_cast<std::uint32_t>(Bits);
    K.Mask[J] = static_cast<std::uint8_t>((1u << Width) - 1);
    Bits += static_cast<std::size_t>(Width);
  }
  NumberByPicks(K, E, Number, Threads);
  K.Stride = (Bits + 7) / 8;
  K.Packed.assign(K.Count() * K.Stride + 8, 0);
  ParallelRuns(K.Count(), Chunk, Threads, [&](std::size_t Begin, std::size_t End) {
    for (std::size_t Kind = Begin; Kind < End; ++Kind) {
      const std::uint8_t* Row = E.Row(K.FirstEntry[Kind]);
      std::uint8_t* To = K.Packed.data() + Kind * K.Stride;
      for (std::size_t J = 0; J < G; ++J) {
        const std::uint32_t V = static_cast<std::uint32_t>(Number[J][Row[J]]) << (K.Bit[J] % 8);
        To[K.Bit[J] / 8] |= static_cast<std::uint8_t>(V);
        if (V >> 8) To[K.Bit[J] / 8 + 1] |= static_cast<std::uint8_t>(V >> 8);
      }
    }
  });
  return K;
}

std::vector<EntryStatus> SweepStatus(const Pool& P, const EntryKinds& K, Clock::time_point Deadline,
                                     unsigned Threads, const SweepShortcuts& Shortcuts) {
  // Every total lies between the lowest recorded total and the highest plus every open game.
  const auto [Lowest, Highest] = std::minmax_element(P.Entries.Base.begin(), P.Entries.Base.end());
  const std::int64_t Least = K.Count() ? *Lowest : 0;
  std::int64_t Most = K.Count() ? *Highest : 0;
  for (const int G : P.T.Open) Most += std::max(0, P.T.Weight(G));
  std::vector<std::uint8_t> Flags(K.Count());
  auto RunSweep = [&](auto Narrow) {
    using Total = decltype(Narrow);
    Sweep<Total> S(P, K, Deadline, static_cast<std::int32_t>(Least), Shortcuts);
    S.Run(Threads);
    for (std::uint32_t X = 0; X < K.Count(); ++X) Flags[X] = S.Flags[X].load();
  };
  if (Most - Least <= INT16_MAX)
    RunSweep(std::int16_t{});
  else
    RunSweep(std::int32_t{});
  std::vector<EntryStatus> Out(K.Count());
  for (std::uint32_t X = 0; X < K.Count(); ++X) {
    const std::uint8_t F = Flags[X];
    // Cut short, a kind may yet be first (or alone first) in a branch not followed.
    const bool Decided = !(F & CutShort) || (F & SharedFound && K.Many[X]);
    if (F & AloneFound)
      Out[X] = EntryStatus::Alive;
    else if (!Decided)
      Out[X] = EntryStatus::Unknown;
    else
      Out[X] = F & SharedFound ? EntryStatus::TieOnly : EntryStatus::Out;
  }
  return Out;
}
