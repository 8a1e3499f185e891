// tambrix-outlook: what can still happen in a pool. The pool is read with the menu
// program's own readers; the results are kept in plain structs that every writer takes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Uint128 = unsigned __int128;

// Lets go of a table's room, not only its contents: assigning {} would clear it and keep
// the room, for a table a phase of the run no longer needs.
template <class T>
void LetGo(std::vector<T>& Table) {
  std::vector<T>().swap(Table);
}

// A fault that ends the run: Code 1 for bad usage or input, 2 for a pool file fault.
// Text is written to standard error as it is (lines ended by "\n").
struct OutlookFailure {
  int Code;
  std::string Text;
};

enum class EntryStatus : std::uint8_t { Alive, TieOnly, Out, Unknown };
const char* StatusName(EntryStatus S);

constexpr int GameCount = 63;
constexpr int NoTeam = -1;
constexpr std::uint8_t NoPick = 0xFF;

// Game K (0..62) in picks-file order: round 1 games 1..32, then round 2, and so on. Inline,
// since the walks ask at every step.
inline constexpr int RoundStart[8] = {0, 0, 32, 48, 56, 60, 62, 63};
inline int RoundOfGame(int K) { return K < 32 ? 1 : K < 48 ? 2 : K < 56 ? 3 : K < 60 ? 4 : K < 62 ? 5 : 6; }
inline int GameInRound(int K) { return K - RoundStart[RoundOfGame(K)] + 1; }  // from 1
inline int GameIndex(int Round, int Game) { return RoundStart[Round] + Game - 1; }
// The slots that can still win each game once the winners in W (NoTeam while open) are known.
std::array<std::uint64_t, GameCount> CanWinUnder(const std::array<int, GameCount>& W);

// The bracket as far as it is known: the field, the recorded winners and the assumed ones.
struct Tournament {
  std::array<std::string, 64> Team;   // field slots 0..63
  std::array<std::uint8_t, 64> NameId{};  // teams of the same name share an id
  std::vector<std::string> Names;     // by name id
  std::array<int, GameCount> Winner;  // field slot, or NoTeam while open
  std::array<bool, GameCount> Assumed{};
  std::array<std::int32_t, 7> Weights{};  // index 1..6
  int ResultsThrough = 0;
  std::vector<int> Open;  // the open games in order
  // The slots that can still win each game.
  std::array<std::uint64_t, GameCount> CanWin{};

  std::int32_t Weight(int K) const { return Weights[RoundOfGame(K)]; }
  // The slot of side 0 or 1 of game K, NoTeam while that side is undecided.
  int Side(int K, int Which, const std::array<int, GameCount>& Winners) const {
    const int R = RoundOfGame(K), I = GameInRound(K);
    if (R == 1) return 2 * (I - 1) + Which;
    return Winners[GameIndex(R - 1, 2 * I - 1 + Which)];
  }
};

// Each entry as the engine needs it: its recorded points, what the assumed games add, and
// for every open game the name id it picked there (NoPick when that pick cannot win it).
struct EntryTable {
  std::uint32_t Count = 0;
  std::string NameBytes;  // every name line, back to back
  std::vector<std::uint32_t> NameStart;  // Count + 1 offsets
  // Name lines left in the picks file until the counting is done (see ReadNameBook): for
  // each run of RunEntries entries in file order, where it starts in the picks file, its
  // name lines' bytes and a check of what they were, so that they can be read back a part
  // at a time on every thread.
  bool NamesLater = false;
  static constexpr std::uint32_t RunEntries = 512;
  struct NameRun {
    std::uint64_t At = 0;
    std::size_t Bytes = 0;
    std::uint64_t Check = 0;
  };
  std::vector<NameRun> NameRuns;
  std::vector<std::int32_t> Base;        // the points of the recorded rounds plus the assumed games
  std::vector<std::int32_t> Recorded;    // the recorded rounds alone; empty when no game is assumed
  std::vector<std::uint8_t> Picks;       // Count rows of Open.size() bytes
  std::size_t Width = 0;                 // bytes per row
  std::string_view Name(std::uint32_t E) const {
    return std::string_view(NameBytes).substr(NameStart[E], NameStart[E + 1] - NameStart[E]);
  }
  const std::uint8_t* Row(std::uint32_t E) const { return Picks.data() + E * Width; }
  // The points of the recorded rounds, as the standings show them.
  std::int32_t Points(std::uint32_t E) const { return Recorded.empty() ? Base[E] : Recorded[E]; }
};

struct Pool {
  Tournament T;
  EntryTable Entries;
  std::uint64_t Fingerprint = 0;  // of everything the counts depend on
};

// Everything a run can be asked.
struct OutlookOptions {
  std::string Command;  // status, chances, page, path, games, merge, entry-page
  std::vector<std::string> Arguments;  // NAME for path, FILE... for merge
  std::string Directory;
  bool Exact = false;
  std::optional<std::uint64_t> Samples;
  std::uint64_t Seed = 1;
  double Budget = 10;
  std::string RatingsFile;
  std::vector<std::string> Assume;
  std::optional<std::int64_t> FinalTotal;
  std::string Format = "text";
  unsigned Threads = 0;  // 0: every core
  std::string OutputFile;
  unsigned ShardIndex = 0, ShardCount = 0;  // 0: no shard
  std::optional<std::uint32_t> Top;
  std::string Title = "TAMBRIX pool";  // of the page
  bool Brackets = false;  // the players' brackets on the page even above the limit
};

// One entry's results, in file order. Name is the whole name line in code page 437 bytes.
struct OutlookEntry {
  std::uint32_t Index = 0;  // from 1
  std::uint32_t Rank = 0;
  // Totals fit in 32 bits: a weight is a 16-bit number and an entry scores 63 games.
  std::int32_t Points = 0;
  std::int32_t MaxPossible = 0;
  EntryStatus Status = EntryStatus::Unknown;
  std::string_view Name() const { return {NameBytes, NameSize}; }
  void SetName(std::string_view N) {
    NameBytes = N.data();
    NameSize = static_cast<std::uint32_t>(N.size());
  }

 private:
  // The name held as a pointer and a 32-bit size, so that a million rows take 32 bytes each.
  std::uint32_t NameSize = 0;
  const char* NameBytes = nullptr;
};

struct EntryChances {
  double Wins = 0, Ties = 0, Share = 0;
  std::uint32_t BestFinish = 0, WorstFinish = 0;
};

// 95% intervals of a sampled entry's fractions.
struct ChanceIntervals {
  std::array<double, 2> Wins{}, Share{};
};

// The raw first-place sums of an enumeration or a draw of samples: integers, so that
// threads and shards add up to the same figures in any order.
struct EntryCounts {
  std::uint64_t WinsCount = 0, TiesCount = 0;
  Uint128 WinsWeight = 0, TiesWeight = 0;
  Uint128 Share = 0;    // weight * 2^64 / k per outcome shared by k
  Uint128 ShareSq = 0;  // weight * 2^64 / k^2, for the spread of samples
};

// Sums kept only for the entries that have any, in file order: only a contender is ever
// first, and most of a large pool's entries are none (sums of every entry were 80 bytes an
// entry for first place, and 32 a game for the swing games).
template <class T>
struct ByEntry {
  std::vector<std::uint32_t> Entry;  // from 0, rising
  std::vector<T> Sums;               // by place in Entry
  // Entry X's sums: zeros for an entry not listed.
  const T& Of(std::uint32_t X) const {
    static const T None{};
    const auto It = std::lower_bound(Entry.begin(), Entry.end(), X);
    return It != Entry.end() && *It == X ? Sums[static_cast<std::size_t>(It - Entry.begin())] : None;
  }
  // The sums of entry X to add to, made for it if need be: X at or above every entry listed.
  T& For(std::uint32_t X) {
    if (Entry.empty() || Entry.back() != X) {
      Entry.push_back(X);
      Sums.emplace_back();
    }
    return Sums.back();
  }
  void Clear() {
    LetGo(Entry);
    LetGo(Sums);
  }
};

struct GameSwing {
  int Game = 0;  // index 0..62
  int First = NoTeam, Second = NoTeam;
  ByEntry<std::array<Uint128, 2>> Share;  // the share sums under either side
  std::array<Uint128, 2> Weight{};        // the total weights under either side
};

struct OutlookPool {
  int Round = 0;
  int GamesLeft = 0;
  std::uint32_t Entries = 0;
  std::array<std::int32_t, 6> Weights{};
  std::string Method;  // exact or sample; empty for status
  std::uint64_t Outcomes = 0;  // exact: all outcomes
  std::uint64_t Samples = 0;
  std::uint64_t Seed = 0;
  bool Rated = false;
};

struct OutlookResult {
  OutlookPool Pool;
  std::vector<OutlookEntry> Entries;  // file order
  bool HasChances = false;  // the fractions below are asked for
  std::vector<GameSwing> Games;
  // The raw sums behind the chances and Games: first place, and every entry's best and
  // worst finish. The chances are made from them as they are written, so that no table
  // of every entry's fractions is held beside the rows.
  ByEntry<EntryCounts> Counts;
  std::vector<std::uint32_t> Best, Worst;
  // An exact count's finding of every entry's most, in file order (empty for samples).
  std::vector<std::int32_t> MaxPossible;
  Uint128 TotalWeight = 0;
  std::uint64_t RangeFirst = 0, RangeEnd = 0;  // outcome indices covered (exact)
  bool RangeWhole = true;
};

// Reads the pool in the current directory. Throws OutlookFailure. With NameLines::Later
// the entries' name lines are only checked, not kept, until ReadNameBook: a large pool's
// names are a fifth of what the counting would otherwise hold beside its own tables.
// Reading them again, a part on each thread, costs under a tenth of a second a million
// entries; AfterRoundOne keeps them now while every game is open, where a status run is
// short and holds little beside them.
enum class NameLines { Now, Later, LaterAfterRoundOne };
// Where the lines of a regular text file lie, found a chunk at a time on every thread, so
// that its entries can be read on every thread too. Lines end as a reader's do (CR, CR LF
// or LF). Find gives nothing for a file with a Ctrl-Z in it (where the data would end) or
// one that got shorter while it was read.
class LineLayout {
 public:
  static std::optional<LineLayout> Find(int Descriptor, std::uint64_t Size, unsigned Threads,
                                        std::size_t ChunkBytes = std::size_t{1} << 20);
  std::uint64_t Lines() const { return LineCount; }
  // The room a chunk is read into to find its lines (page-aligned, with the 64 zero bytes
  // after it that the search for line ends reads), made once on a thread for many chunks:
  // room of a chunk's size got anew comes from the system, and each of its pages is
  // faulted in again.
  struct Scratch {
    explicit Scratch(std::size_t ChunkBytes);
    std::unique_ptr<char, void (*)(void*)> Bytes;
    std::unique_ptr<std::uint32_t[]> Ends;
  };
  Scratch Room() const { return Scratch(Chunk); }
  // Where line L starts (L from 0 to Lines() - 1), as a reader's Offset() gives it there:
  // read again from the start of the chunk it lies in, in Room. Nothing when the file
  // changed.
  std::optional<std::uint64_t> LineStart(std::uint64_t L, Scratch& Room) const;
  std::optional<std::uint64_t> LineStart(std::uint64_t L) const {
    Scratch Own = this->Room();
    return LineStart(L, Own);
  }

 private:
  int Fd = -1;
  std::uint64_t Size = 0, LineCount = 0;
  std::size_t Chunk = 0;
  std::vector<std::uint64_t> EndsBefore;  // the line ends before each chunk, and in all
  std::vector<std::uint8_t> EndsInCr;     // whether each chunk's last byte is a CR
  std::vector<std::uint8_t> StartsWithLf;
};
Pool LoadPool(const OutlookOptions& O, NameLines Names = NameLines::Now);
// The name lines LoadPool left in the picks file, read back; a picks file whose entries'
// name lines are no longer those it read ends the run (code 2). Reading them changes
// nothing in the pool, so it may run beside work on the rest of it; TakeNames puts them
// in.
struct NameBook {
  std::string Bytes;
  std::vector<std::uint32_t> Start;
};
NameBook ReadNameBook(const Pool& P, unsigned Threads = 0);
void TakeNames(Pool& P, NameBook&& Names);
// Team ratings by name id, from a TEAM<TAB>RATING file.
std::vector<double> LoadRatings(const std::string& File, const Tournament& T);

// The most and the least entry E can still total.
std::int64_t MaxPossible(const Pool& P, std::uint32_t E);
std::int64_t MinPossible(const Pool& P, std::uint32_t E);
// Ranks and max possible of every entry, in file order; named where the pool holds the
// name lines already, else by NameRows once it does.
std::vector<OutlookEntry> BasicEntries(const Pool& P);
void NameRows(const Pool& P, std::vector<OutlookEntry>& Rows);
void FillMaxPossible(const Pool& P, std::vector<OutlookEntry>& Entries, unsigned Threads);
// The most of every entry as an exact count found it (OutlookResult::MaxPossible), let go.
void ApplyMaxPossible(std::vector<OutlookEntry>& Entries, std::vector<std::int32_t>&& Max);
// An entry's most possible total and its status, as the status search decides them.
struct StatusVerdict {
  std::int32_t MaxPossible = 0;
  EntryStatus Status = EntryStatus::Unknown;
};
// Decides every entry's status, in file order; an entry whose search outruns the deadline
// is Unknown. Made before the standings' rows, so that the search's lists and the rows are
// never held at once. RowsRead, if given, is called once the decision reads the pool's
// rows of picks no more (the sweep early, as it holds its own copy packed; the search for
// each kind at its end): the owner may let them go.
std::vector<StatusVerdict> DecideStatus(const Pool& P, double BudgetSeconds, unsigned Threads,
                                        const std::optional<std::int64_t>& FinalTotal,
                                        const std::function<void()>& RowsRead = {});
void ApplyVerdicts(std::vector<OutlookEntry>& Entries, const std::vector<StatusVerdict>& Verdicts);

// An outcome: the winning slot of each of the 63 games.
using Outcome = std::array<int, GameCount>;
// One outcome in which E is first (alone if Alone), if there is one within the budget.
struct PathAnswer {
  bool Found = false;
  bool Alone = false;
  bool TimedOut = false;
  Outcome Winners{};
};
PathAnswer FindPath(const Pool& P, std::uint32_t E, double BudgetSeconds, const std::optional<std::int64_t>& FinalTotal,
                    unsigned Threads = 0);
// Every entry's total under an outcome.
std::vector<std::int64_t> ScoreOutcome(const Pool& P, const Outcome& Winners);

struct EnumerationRequest {
  bool Exact = true;
  std::uint64_t Samples = 0, Seed = 1;
  std::uint64_t RangeFirst = 0, RangeEnd = 0;  // exact: outcome indices [First, End)
  std::vector<double> Ratings;  // by name id; empty: every outcome counts the same
  std::vector<int> SwingGames;  // games whose sides split the share sums
  unsigned Threads = 1;
  std::optional<std::int64_t> FinalTotal;
  // The room the threads of an exact walk by classes may take in all for copies of every
  // entry's total, class, and least and most below a grouping node (12 bytes an entry a
  // thread). Past it, as in a large pool, each node where entries are grouped finds the
  // totals and classes again from the picks, and groups every entry.
  std::size_t CopiesRoom = std::size_t{12} << 20;
  // The places of each thread's table of the classes at a node of that walk, a power of two
  // from 1024 up: a pool of a fourth as many entries or more indexes it by the class's slot
  // or, where the slots are wider, hashes them into it.
  std::size_t ClassTable = std::size_t{1} << 19;
  // Where such a pool groups its entries a few games above the grouping depth too (as it
  // does where they fall into few enough groups there, and enough nodes are left to share
  // out): always, however many the groups, for the tests.
  bool AboveAlways = false;
  // Called once, when the walk holds every pick it needs copied by game and reads the
  // pool's rows no more: the owner of the pool may let them go (a large pool's rows are as
  // large as the copy).
  std::function<void()> RowsRead;
};
void Enumerate(const Pool& P, const EnumerationRequest& R, OutlookResult& Out);
// An exact request walked by classes of entries that score alike (every field of an exact
// enumeration); false, with nothing done, when the totals spread too widely for classes.
bool EnumerateByClass(const Pool& P, const EnumerationRequest& R, OutlookResult& Out);
// Marks the raw sums as chances to write. An exact count also says each entry's status
// (first alone in some outcome, first only when shared, or never), which comes back by
// entry for the rows, made after.
std::vector<EntryStatus> FinishChances(const Pool& P, OutlookResult& Out, bool Sampled);
// Entry X's fractions and finishes from the raw sums of R, and for samples the 95%
// intervals of its fractions.
EntryChances ChancesOf(const OutlookResult& R, std::uint32_t X);
// A share sum (weight * 2^64 / k per outcome) as a part of the total weight; 0 with none.
double ShareFraction(Uint128 Part, Uint128 Whole);
ChanceIntervals IntervalsOf(const OutlookResult& R, std::uint32_t X);
void ApplyStatuses(std::vector<OutlookEntry>& Entries, const std::vector<EntryStatus>& Statuses);
// The games of the next round whose two teams are known.
std::vector<int> NextRoundGames(const Tournament& T);
// The tiebreak guess of a name line: its last bracketed whole number.
std::optional<std::int64_t> TiebreakGuess(std::string_view Name);

std::string U128Text(Uint128 V);
std::optional<Uint128> ParseU128(std::string_view Text);
