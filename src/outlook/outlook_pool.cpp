// Reading the pool through the menu program's own loaders, and compiling every entry.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#include "console/backends.h"
#include "console/console.h"
#include "console/cp437.h"
#include "core/text_file.h"
#include "entries/entries.h"
#include "outlook/outlook.h"
#include "outlook/outlook_tree.h"
#include "reports/reports.h"
#include "tournament/tournament.h"

namespace {

// A fatal condition as the menu program would have shown it: the non-blank rows.
OutlookFailure ScreenFailure(const Console& C) { return {2, ScreenText(C.S, BlankRows::Left)}; }

OutlookFailure Usage(const std::string& Text) { return {1, "tambrix-outlook: " + Text + "\n"}; }

OutlookFailure PicksChanged() { return {2, std::string("  ") + PicksFileName + " changed while it was read: run again.\n"}; }

struct Fnv {
  std::uint64_t H = 1469598103934665603ull;
  void Add(const void* Data, std::size_t Size) {
    const auto* B = static_cast<const unsigned char*>(Data);
    for (std::size_t I = 0; I < Size; ++I) H = (H ^ B[I]) * 1099511628211ull;
  }
  template <class T> void Value(const T& V) { Add(&V, sizeof V); }
};

// A name line into the check of the names left in the picks file: its length, then its
// bytes, so that no two lists of lines give the same stream.
void AddNameLine(Fnv& H, std::string_view Line) {
  H.Value(Line.size());
  H.Add(Line.data(), Line.size());
}

// The slot that won recorded game K, from the two sides' names.
int RecordedWinner(const Tournament& T, int K, const std::string& Name) {
  for (int Which = 0; Which < 2; ++Which) {
    int Slot = T.Side(K, Which, T.Winner);
    if (Slot != NoTeam && T.Team[Slot] == Name) return Slot;
  }
  return NoTeam;
}

// The first game on a slot's way to the title that is still open, or NoTeam when the slot
// has lost (Lost) or has won every game.
int NextGameOf(const Tournament& T, int Slot, bool& Lost) {
  Lost = false;
  for (int R = 1; R <= 6; ++R) {
    int K = GameIndex(R, (Slot >> R) + 1);
    if (T.Winner[K] == NoTeam) return K;
    if (T.Winner[K] != Slot) {
      Lost = true;
      return NoTeam;
    }
  }
  return NoTeam;
}

void ApplyAssumption(Tournament& T, const std::string& Name) {
  std::vector<int> Slots;
  for (int S = 0; S < 64; ++S)
    if (T.Team[S] == Name) Slots.push_back(S);
  if (Slots.empty())
    for (int S = 0; S < 64; ++S)
      if (UpperCase(T.Team[S]) == UpperCase(Name)) Slots.push_back(S);
  if (Slots.empty()) throw Usage("--assume " + Name + ": no team of that name in the field");
  int Chosen = NoTeam, Game = NoTeam;
  bool Finished = false;
  for (int S : Slots) {
    bool Lost;
    int K = NextGameOf(T, S, Lost);
    if (Lost) continue;
    if (K == NoTeam) {
      Finished = true;
      continue;
    }
    if (Chosen != NoTeam) throw Usage("--assume " + Name + ": two teams of that name are still in");
    Chosen = S;
    Game = K;
  }
  if (Chosen == NoTeam) {
    if (Finished) throw Usage("--assume " + Name + ": that team has no game left");
    throw Usage("--assume " + Name + ": that team is already out");
  }
  T.Winner[Game] = Chosen;
  T.Assumed[Game] = true;
}

// Which slots can still win each game, and the open games in order.
void Settle(Tournament& T) {
  T.CanWin = CanWinUnder(T.Winner);
  T.Open.clear();
  for (int K = 0; K < GameCount; ++K)
    if (T.Winner[K] == NoTeam) T.Open.push_back(K);
}

// For one open game: the names that can still win it.
struct Candidates {
  std::vector<std::pair<std::string_view, std::uint8_t>> Names;
  std::uint64_t Ids = 0;  // one bit per name id among Names
  // Every name of the field, for the games with many candidates.
  const std::unordered_map<std::string_view, std::uint8_t>* All = nullptr;
  std::uint8_t Find(std::string_view Pick) const {
    if (Names.size() > 4) {
      const auto It = All->find(Pick);
      return It != All->end() && (Ids >> It->second & 1) ? It->second : NoPick;
    }
    for (const auto& [Name, Id] : Names)
      if (Name == Pick) return Id;
    return NoPick;
  }
};

// Bytes [At, At + Size) of the file into To, the 64 after them cleared; false when the
// file ends first.
bool ReadBytesAt(int Fd, char* To, std::size_t Size, std::uint64_t At) {
  for (std::size_t Got = 0; Got < Size;) {
    const ssize_t N = ::pread(Fd, To + Got, Size - Got, static_cast<off_t>(At + Got));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError(errno);
    }
    if (N == 0) return false;
    Got += static_cast<std::size_t>(N);
  }
  std::memset(To + Size, 0, 64);
  return true;
}

// The line ends of Bytes[0, Size) a block at a time, Visit(Ends, Count) for each block's
// places; CarryCr is whether the byte before is a CR. False at a Ctrl-Z.
constexpr std::size_t EndsBlock = 1 << 14;
template <class F>
bool EachLineEnds(const char* Bytes, std::size_t Size, std::uint64_t CarryCr, std::uint32_t* Ends, F Visit) {
  const auto FindEnds = Kernels().FindEnds;
  std::uint64_t ZSeen = 0;
  for (std::size_t P = 0; P < Size; P += EndsBlock) {
    const std::size_t N = FindEnds(Bytes, P, std::min(Size, P + EndsBlock), CarryCr, Ends, ZSeen);
    if (ZSeen) return false;
    if (!Visit(Ends, N)) break;
  }
  return true;
}

// Work(Own, Begin, End, Stopped) over runs of Chunk items on every thread, Own made by
// Make() once on each thread for every run it takes (a reader and its room, say). Any run
// may throw or give up: the first fault is thrown again once every thread is done, and
// true comes back when a run gave up (Work returned false) or threw, the others stopping
// early (Stopped).
template <class M, class F>
bool RunParts(std::size_t Count, std::size_t Chunk, unsigned Threads, M Make, F Work) {
  std::atomic<bool> Stopped{false};
  std::mutex Lock;
  std::exception_ptr Fault;
  const std::size_t Runs = (Count + Chunk - 1) / Chunk;
  std::atomic<std::size_t> Next{0};
  outlook_tree::Parallel(std::min<std::size_t>(Threads, Runs), Threads, [&](std::size_t) {
    try {
      auto Own = Make();
      for (std::size_t R; !Stopped && (R = Next.fetch_add(1)) < Runs;)
        if (!Work(Own, R * Chunk, std::min(Count, R * Chunk + Chunk), Stopped)) Stopped = true;
    } catch (...) {
      std::lock_guard<std::mutex> Hold(Lock);
      if (!Fault) Fault = std::current_exception();
      Stopped = true;
    }
  });
  if (Fault) std::rethrow_exception(Fault);
  return Stopped;
}

}  // namespace

LineLayout::Scratch::Scratch(std::size_t ChunkBytes) : Bytes(nullptr, std::free), Ends(new std::uint32_t[EndsBlock + 64]) {
  void* Memory = nullptr;
  if (::posix_memalign(&Memory, 4096, ChunkBytes + 64) != 0) throw std::bad_alloc();
  Bytes.reset(static_cast<char*>(Memory));
}

std::optional<LineLayout> LineLayout::Find(int Descriptor, std::uint64_t Size, unsigned Threads,
                                           std::size_t ChunkBytes) {
  LineLayout L;
  L.Fd = Descriptor;
  L.Size = Size;
  L.Chunk = ChunkBytes;
  const std::size_t Chunks = static_cast<std::size_t>((Size + ChunkBytes - 1) / ChunkBytes);
  std::vector<std::uint64_t> Ends(Chunks);
  std::vector<char> First(Chunks), Last(Chunks);
  const unsigned Workers = outlook_tree::ThreadCount(Threads);
  const bool Fails = RunParts(Chunks, std::max<std::size_t>(1, Chunks / (4 * Workers)), Workers,
                              [&] { return Scratch(ChunkBytes); },
                              [&](Scratch& Room, std::size_t Begin, std::size_t End, const std::atomic<bool>& Stopped) {
    char* const Buffer = Room.Bytes.get();
    for (std::size_t C = Begin; C < End && !Stopped; ++C) {
      const std::uint64_t At = std::uint64_t{C} * ChunkBytes;
      const std::size_t Bytes = static_cast<std::size_t>(std::min<std::uint64_t>(ChunkBytes, Size - At));
      std::uint64_t Count = 0;
      if (!ReadBytesAt(Descriptor, Buffer, Bytes, At) ||
          !EachLineEnds(Buffer, Bytes, 0, Room.Ends.get(), [&](const std::uint32_t*, std::size_t N) {
            Count += N;
            return true;
          }))
        return false;
      Ends[C] = Count;
      First[C] = Buffer[0];
      Last[C] = Buffer[Bytes - 1];
    }
    return true;
  });
  if (Fails) return std::nullopt;
  // A chunk's first LF after the CR that ends the chunk before is that CR's line end.
  L.EndsBefore.assign(Chunks + 1, 0);
  L.EndsInCr.resize(Chunks);
  L.StartsWithLf.resize(Chunks);
  for (std::size_t C = 0; C < Chunks; ++C) {
    L.EndsInCr[C] = Last[C] == '\r';
    L.StartsWithLf[C] = First[C] == '\n';
    L.EndsBefore[C + 1] = L.EndsBefore[C] + Ends[C] - (C > 0 && L.EndsInCr[C - 1] && L.StartsWithLf[C]);
  }
  // A last line without a line end is a line too.
  L.LineCount = L.EndsBefore[Chunks] + (Chunks > 0 && Last[Chunks - 1] != '\r' && Last[Chunks - 1] != '\n');
  return L;
}

std::optional<std::uint64_t> LineLayout::LineStart(std::uint64_t Line, Scratch& Room) const {
  if (Line == 0) return 0;
  // Line starts after line end Line - 1 (from 0), in chunk C.
  const std::uint64_t J = Line - 1;
  const std::size_t C =
      static_cast<std::size_t>(std::upper_bound(EndsBefore.begin(), EndsBefore.end(), J) - EndsBefore.begin()) - 1;
  if (C >= EndsInCr.size()) return std::nullopt;
  const std::uint64_t At = std::uint64_t{C} * Chunk;
  const std::size_t Bytes = static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, Size - At));
  const char* const Buffer = Room.Bytes.get();
  if (!ReadBytesAt(Fd, Room.Bytes.get(), Bytes, At)) return std::nullopt;
  std::uint64_t Left = J - EndsBefore[C];
  std::optional<std::uint64_t> Start;
  const bool Whole = EachLineEnds(Buffer, Bytes, C > 0 && EndsInCr[C - 1], Room.Ends.get(),
                                  [&](const std::uint32_t* Ends, std::size_t N) {
    if (Left >= N) {
      Left -= N;
      return true;
    }
    const std::size_t P = Ends[Left];
    const bool Lf = P + 1 < Bytes ? Buffer[P + 1] == '\n' : C + 1 < StartsWithLf.size() && StartsWithLf[C + 1];
    Start = At + P + 1 + (Buffer[P] == '\r' && Lf);
    return false;
  });
  if (!Whole) return std::nullopt;
  return Start;
}

const char* StatusName(EntryStatus S) {
  switch (S) {
    case EntryStatus::Alive: return "alive";
    case EntryStatus::TieOnly: return "tie-only";
    case EntryStatus::Out: return "out";
    case EntryStatus::Unknown: break;
  }
  return "unknown";
}

std::array<std::uint64_t, GameCount> CanWinUnder(const std::array<int, GameCount>& W) {
  std::array<std::uint64_t, GameCount> M{};
  for (int K = 0; K < GameCount; ++K) {
    const int R = RoundOfGame(K);
    std::uint64_t Mask;
    if (R == 1) {
      Mask = std::uint64_t{3} << (2 * K);
    } else {
      const int Child = GameIndex(R - 1, 2 * GameInRound(K) - 1);
      Mask = M[Child] | M[Child + 1];
    }
    if (W[K] != NoTeam) Mask &= std::uint64_t{1} << W[K];
    M[K] = Mask;
  }
  return M;
}

Pool LoadPool(const OutlookOptions& O, NameLines Names) {
  // The loaders talk to a console; this one shows nothing and is never asked for a key.
  NoKeysBackend Backend;
  Console C(Backend);
  PoolState P;
  P.Con = &C;
  InitialisePoolState(P);
  LoadAllResults(P);
  if (!P.Running) throw ScreenFailure(C);
  if (P.ResultsThrough < 0) {
    C.WriteLine("  No field has been set up: " + P.RoundFileNames[0] + " cannot be read.");
    throw ScreenFailure(C);
  }
  LoadWeights(P);
  if (!P.Running) throw ScreenFailure(C);

  Pool Out;
  Tournament& T = Out.T;
  T.ResultsThrough = P.ResultsThrough;
  for (int R = 1; R <= 6; ++R) T.Weights[R] = P.Weights[R];
  for (int S = 0; S < 64; ++S) {
    T.Team[S] = P.Results[0][S + 1];
    std::uint8_t Id = static_cast<std::uint8_t>(T.Names.size());
    for (int Before = 0; Before < S; ++Before)
      if (T.Team[Before] == T.Team[S]) {
        Id = T.NameId[Before];
        break;
      }
    if (Id == T.Names.size()) T.Names.push_back(T.Team[S]);
    T.NameId[S] = Id;
  }
  T.Winner.fill(NoTeam);
  for (int K = 0; K < GameCount && RoundOfGame(K) <= T.ResultsThrough; ++K) {
    T.Winner[K] = RecordedWinner(T, K, P.Results[RoundOfGame(K)][GameInRound(K)]);
    if (T.Winner[K] == NoTeam) {
      C.WriteLine("  The results of round " + Num(RoundOfGame(K) - 1) + " are missing.");
      throw ScreenFailure(C);
    }
  }
  for (const std::string& Name : O.Assume) ApplyAssumption(T, Name);
  Settle(T);

  std::unordered_map<std::string_view, std::uint8_t> NameIds;
  for (std::size_t Id = 0; Id < T.Names.size(); ++Id) NameIds.emplace(T.Names[Id], static_cast<std::uint8_t>(Id));
  std::array<Candidates, GameCount> Can;
  for (int K : T.Open)
    for (int S = 0; S < 64; ++S)
      if ((T.CanWin[K] >> S & 1) && !(Can[K].Ids >> T.NameId[S] & 1)) {
        Can[K].Names.emplace_back(T.Team[S], T.NameId[S]);
        Can[K].Ids |= std::uint64_t{1} << T.NameId[S];
        Can[K].All = &NameIds;
      }

  TextReader Picks;
  if (Picks.Open(PicksFileName) != 0) {
    WritePicksFileMissing(C);
    throw ScreenFailure(C);
  }
  EntryTable& E = Out.Entries;
  E.Width = T.Open.size();
  E.NamesLater = Names == NameLines::Later || (Names == NameLines::LaterAfterRoundOne && T.Open.size() < GameCount);
  if (!E.NamesLater) E.NameStart.push_back(0);
  // What each game asks of a pick, so that compiling a pick looks nothing up.
  struct GameRule {
    std::string_view Winner;  // a decided game's winner
    std::int32_t Weight = 0;
    bool Open = false, Assumed = false;
  };
  std::array<GameRule, GameCount> Rules;
  for (int K = 0; K < GameCount; ++K) {
    Rules[K].Weight = T.Weight(K);
    Rules[K].Open = T.Winner[K] == NoTeam;
    Rules[K].Assumed = T.Assumed[K];
    if (!Rules[K].Open) Rules[K].Winner = T.Team[T.Winner[K]];
  }
  constexpr std::size_t RunEntries = EntryTable::RunEntries;
  constexpr std::size_t Batch = 16;
  const unsigned Threads = outlook_tree::ThreadCount(O.Threads);
  const std::size_t Width = E.Width;
  // Without an assumed game the points of the recorded rounds are the base totals.
  const bool AnyAssumed = std::find(T.Assumed.begin(), T.Assumed.end(), true) != T.Assumed.end();
  Fnv Hash;
  for (const std::string& Team : T.Team) Hash.Add(Team.data(), Team.size() + 1);
  Hash.Add(T.Winner.data(), sizeof T.Winner);
  Hash.Add(T.Weights.data(), sizeof T.Weights);
  // The entries come in runs of RunEntries in file order (the last may be shorter), and
  // each run is compiled into the table where it belongs, on whichever thread takes it.
  // Each run's rows are hashed, and its names kept (their lengths in NameStart, made
  // offsets at the end) or checked and left in the file.
  struct RunTaken {
    std::uint64_t RowHash = 0;
    std::string Names;
  };
  std::vector<RunTaken> Taken;
  // Room for Count entries in all.
  auto Grow = [&](std::size_t Count) {
    E.Count = static_cast<std::uint32_t>(Count);
    E.Picks.resize(Count * Width);
    E.Base.resize(Count);
    if (AnyAssumed) E.Recorded.resize(Count);
    const std::size_t RunCount = (Count + RunEntries - 1) / RunEntries;
    Taken.resize(RunCount);
    if (E.NamesLater) E.NameRuns.resize(RunCount);
    else E.NameStart.resize(Count + 1);
  };
  // Run K, which starts at At in the picks file: Next(Want) gives the lines of its next
  // Want entries (64 an entry), or null when the file ends first (then false).
  auto TakeRun = [&](std::size_t K, std::uint64_t At, auto&& Next) {
    const std::size_t Begin = K * RunEntries, Entries = std::min<std::size_t>(RunEntries, E.Count - Begin);
    RunTaken& Run = Taken[K];
    Fnv NameHash, RowHash;
    std::size_t NameBytes = 0;
    for (std::size_t Done = 0; Done < Entries;) {
      const std::size_t Want = std::min(Batch, Entries - Done);
      const std::string_view* Part = Next(Want);
      if (!Part) return false;
      for (std::size_t X = 0; X < Want; ++X, ++Done) {
        const std::string_view* Entry = Part + X * 64;
        const std::size_t G = Begin + Done;
        std::uint8_t* Row = E.Picks.data() + G * Width;
        std::int32_t Points = 0, Assumed = 0;
        std::size_t Column = 0;
        for (int Game = 0; Game < GameCount; ++Game) {
          const std::string_view Pick = Unquoted(Entry[1 + Game].substr(0, TeamNameMax));
          const GameRule& Rule = Rules[static_cast<std::size_t>(Game)];
          if (!Rule.Open) {
            if (Pick == Rule.Winner) (Rule.Assumed ? Assumed : Points) += Rule.Weight;
          } else {
            Row[Column++] = Can[Game].Find(Pick);
          }
        }
        const std::int32_t Base = Points + Assumed;
        E.Base[G] = Base;
        if (AnyAssumed) E.Recorded[G] = Points;
        RowHash.Value(Base);
        RowHash.Add(Row, Width);
        const std::string_view Name = Entry[0];
        if (E.NamesLater) {
          AddNameLine(NameHash, Name);
          NameBytes += Name.size();
        } else {
          Run.Names.append(Name);
          E.NameStart[G + 1] = static_cast<std::uint32_t>(Name.size());
        }
      }
    }
    Run.RowHash = RowHash.H;
    if (E.NamesLater) E.NameRuns[K] = {At, NameBytes, NameHash.H};
    return true;
  };
  // A picks file of whole entries is laid out first and then read on every thread, each
  // reader a few runs in a row; anything else is read from the start by one reader, which
  // says what is wrong where the loaders would.
  struct stat Opened {};
  const bool Regular = ::fstat(Picks.Descriptor(), &Opened) == 0 && S_ISREG(Opened.st_mode);
  std::optional<LineLayout> Layout;
  if (Regular) Layout = LineLayout::Find(Picks.Descriptor(), static_cast<std::uint64_t>(Opened.st_size), Threads);
  if (Layout && Layout->Lines() % 64 == 0 && Layout->Lines() / 64 < (std::uint64_t{1} << 32)) {
    Grow(static_cast<std::size_t>(Layout->Lines() / 64));
    // Each thread's reader and room for finding where its runs start.
    struct Reading {
      TextReader Reader;
      LineLayout::Scratch Room;
    };
    const bool Changed = RunParts(Taken.size(), std::max<std::size_t>(1, Taken.size() / (16 * Threads)), Threads,
                                  [&] { return Reading{TextReader(), Layout->Room()}; },
                                  [&](Reading& Own, std::size_t First, std::size_t End, const std::atomic<bool>& Stopped) {
      const std::optional<std::uint64_t> At = Layout->LineStart(std::uint64_t{First} * RunEntries * 64, Own.Room);
      if (!At) return false;
      TextReader& Reader = Own.Reader;
      Reader.OpenShared(Picks.Descriptor(), *At);
      std::string_view Part[64 * Batch];
      auto Next = [&](std::size_t Want) {
        return Reader.ReadLines(Part, 64 * Want, LineMax) == 64 * Want ? Part : nullptr;
      };
      for (std::size_t K = First; K < End && !Stopped; ++K)
        if (!TakeRun(K, Reader.Offset(), Next)) return false;
      return true;
    });
    if (Changed) throw PicksChanged();
  } else {
    // The entries are copied out of the reader a run at a time, and taken into the table
    // on every thread while the reader fills the next runs: two sides of runs, one filled
    // while the other is taken in. Only a few runs are held at once.
    struct Run {
      std::uint64_t At = 0;                     // where it starts in the picks file
      std::string Text;                         // the entries' text
      std::vector<std::uint32_t> Begin, Size;  // where each line lies in Text
      std::string_view Line(std::size_t I) const { return std::string_view(Text).substr(Begin[I], Size[I]); }
      std::size_t Entries() const { return Begin.size() / 64; }
      // Lines [0, Count): at once when they lie in order in the reader's buffer, as they
      // mostly do, else one at a time. Lines in order that begin and end in the buffer lie
      // in it, every one.
      void Take(const TextReader& From, const std::string_view* Lines, std::size_t Count) {
        if (!Count) return;
        const std::size_t Had = Begin.size();
        Begin.resize(Had + Count);
        Size.resize(Had + Count);
        std::uint32_t* B = Begin.data() + Had;
        std::uint32_t* S = Size.data() + Had;
        const char* Start = Lines[0].data();
        const char* Last = Lines[Count - 1].data() + Lines[Count - 1].size();
        const std::size_t At = Text.size();
        bool InOrder = From.InBuffer(Lines[0]) && From.InBuffer(Lines[Count - 1]);
        const char* Past = Start;
        for (std::size_t I = 0; I < Count; ++I) {
          const char* Data = Lines[I].data();
          InOrder &= Data >= Past;
          Past = Data + Lines[I].size();
          B[I] = static_cast<std::uint32_t>(At + static_cast<std::size_t>(Data - Start));
          S[I] = static_cast<std::uint32_t>(Lines[I].size());
        }
        if (InOrder) {
          Text.append(Start, static_cast<std::size_t>(Last - Start));
          return;
        }
        for (std::size_t I = 0; I < Count; ++I) {
          B[I] = static_cast<std::uint32_t>(Text.size());
          Text.append(Lines[I]);
        }
      }
    };
    const std::size_t Side = Threads;
    std::vector<Run> Runs(Side * 2);
    // The table's room, from the size of the picks file and the first runs read, so that
    // a large pool is not copied each time a table outgrows its room. Room reserved and
    // never used costs no memory.
    auto ReserveFor = [&](const Run* From, std::size_t Filled) {
      std::size_t Bytes = 0, Entries = 0;
      for (std::size_t I = 0; I < Filled; ++I) Bytes += From[I].Text.size(), Entries += From[I].Entries();
      if (!Regular || !Entries || !Bytes) return;
      const double Expected = static_cast<double>(Opened.st_size) / (static_cast<double>(Bytes) / static_cast<double>(Entries)) * 1.05 + 64;
      if (Expected > 1e9) return;
      const auto Count = static_cast<std::size_t>(Expected);
      E.Picks.reserve(Count * Width);
      E.Base.reserve(Count);
      if (!E.NamesLater) E.NameStart.reserve(Count + 1);
      if (AnyAssumed) E.Recorded.reserve(Count);
    };
    // Takes the Filled runs from First into the table, in file order, on every thread.
    auto TakeRuns = [&](std::size_t First, std::size_t Filled, bool More) {
      const Run* From = Runs.data() + First;
      if (E.Count == 0 && More) ReserveFor(From, Filled);
      const std::size_t FirstRun = Taken.size();
      std::size_t Count = E.Count;
      for (std::size_t I = 0; I < Filled; ++I) Count += From[I].Entries();
      Grow(Count);
      outlook_tree::Parallel(Filled, Threads, [&](std::size_t I) {
        const Run& Rn = From[I];
        std::size_t Line = 0;
        std::string_view Part[64 * Batch];
        TakeRun(FirstRun + I, Rn.At, [&](std::size_t Want) {
          for (std::size_t J = 0; J < 64 * Want; ++J) Part[J] = Rn.Line(Line++);
          return Part;
        });
      });
    };
    std::string_view Lines[64 * Batch];
    // Declared after the runs, so that a fault met while filling waits for the side in hand
    // before the runs go.
    std::future<void> Taking;
    bool More = true;
    for (std::size_t First = 0; More; First = Side - First) {
      // Fill the runs.
      std::size_t Filled = 0;
      for (; Filled < Side && More; ++Filled) {
        Run& Rn = Runs[First + Filled];
        Rn.At = Picks.Offset();
        Rn.Text.clear();
        Rn.Begin.clear();
        Rn.Size.clear();
        while (Rn.Begin.size() < RunEntries * 64) {
          const std::size_t Got = Picks.ReadLines(Lines, 64 * Batch, LineMax);
          const std::size_t Whole = Got / 64 * 64;
          Rn.Take(Picks, Lines, Whole);
          if (Whole < Got) {
            WriteEntryCutShort(C, Lines[Whole]);
            throw ScreenFailure(C);
          }
          if (Got < 64 * Batch) {
            More = false;
            break;
          }
        }
      }
      // A run that came out empty (the file ended with the run before) takes no place.
      if (Filled && Runs[First + Filled - 1].Entries() == 0) --Filled;
      if (Taking.valid()) Taking.get();
      Taking = std::async(std::launch::async, TakeRuns, First, Filled, More);
    }
    Taking.get();
  }
  for (const RunTaken& Run : Taken) Hash.Value(Run.RowHash);
  if (!E.NamesLater) {
    std::size_t Bytes = 0;
    for (const RunTaken& Run : Taken) Bytes += Run.Names.size();
    E.NameBytes.reserve(Bytes);
    for (RunTaken& Run : Taken) {
      E.NameBytes.append(Run.Names);
      std::string().swap(Run.Names);
    }
    for (std::size_t X = 0; X < E.Count; ++X) E.NameStart[X + 1] += E.NameStart[X];
  }
  Out.Fingerprint = Hash.H;
  return Out;
}

NameBook ReadNameBook(const Pool& P, unsigned Threads) {
  const EntryTable& E = P.Entries;
  const std::vector<EntryTable::NameRun>& Runs = E.NameRuns;
  // Each run's names go where the runs before it leave off.
  std::vector<std::size_t> From(Runs.size() + 1, 0);
  for (std::size_t K = 0; K < Runs.size(); ++K) From[K + 1] = From[K] + Runs[K].Bytes;
  NameBook Out;
  Out.Bytes.resize(From.back());
  Out.Start.assign(E.Count + 1, 0);
  // A reader a few runs in a row, a few readers a thread. Only the entries the first
  // reading found: any appended since are not in the counts.
  const unsigned Workers = outlook_tree::ThreadCount(Threads);
  const std::size_t InRow = std::max<std::size_t>(1, Runs.size() / (4 * Workers));
  const bool Differs = RunParts(Runs.size(), InRow, Workers, [] { return TextReader(); },
                                [&](TextReader& Picks, std::size_t First, std::size_t End, const std::atomic<bool>& Stopped) {
    if (Picks.OpenAt(PicksFileName, Runs[First].At) != 0) return false;
    constexpr std::size_t Batch = 16;
    std::string_view Lines[64 * Batch];
    for (std::size_t K = First; K < End && !Stopped; ++K) {
      const std::size_t Begin = K * EntryTable::RunEntries;
      const std::size_t Count = std::min<std::size_t>(EntryTable::RunEntries, E.Count - Begin);
      Fnv NameHash;
      std::size_t At = From[K];
      for (std::size_t Done = 0; Done < Count;) {
        const std::size_t Want = std::min(Batch, Count - Done);
        if (Picks.ReadLines(Lines, 64 * Want, LineMax) < 64 * Want) return false;
        for (std::size_t X = 0; X < Want; ++X, ++Done) {
          const std::string_view Name = Lines[X * 64];
          AddNameLine(NameHash, Name);
          if (Name.size() > From[K + 1] - At) return false;
          std::memcpy(Out.Bytes.data() + At, Name.data(), Name.size());
          At += Name.size();
          Out.Start[Begin + Done + 1] = static_cast<std::uint32_t>(At);
        }
      }
      if (At != From[K + 1] || NameHash.H != Runs[K].Check) return false;
    }
    return true;
  });
  if (Differs) throw PicksChanged();
  return Out;
}

void TakeNames(Pool& P, NameBook&& Names) {
  EntryTable& E = P.Entries;
  E.NameBytes = std::move(Names.Bytes);
  E.NameStart = std::move(Names.Start);
  E.NamesLater = false;
}

std::vector<double> LoadRatings(const std::string& File, const Tournament& T) {
  std::ifstream In(File, std::ios::binary);
  if (!In) throw Usage("--ratings " + File + ": " + std::strerror(errno));
  std::vector<double> Rating(T.Names.size(), 1500.0);
  std::string Line;
  for (int Number = 1; std::getline(In, Line); ++Number) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.find_first_not_of(" \t") == std::string::npos) continue;
    const std::string Where = File + " line " + Num(Number) + ": ";
    const std::size_t Tab = Line.rfind('\t');
    if (Tab == std::string::npos) throw Usage(Where + "expected TEAM, a tab and a rating");
    const std::string Team = Line.substr(0, Tab), Value = Line.substr(Tab + 1);
    char* End = nullptr;
    errno = 0;
    const double Number_ = std::strtod(Value.c_str(), &End);
    if (Value.empty() || End != Value.c_str() + Value.size() || errno != 0 || !std::isfinite(Number_) ||
        Value.find_first_of("xXnNiIpP") != std::string::npos)
      throw Usage(Where + "the rating \"" + Value + "\" is not a decimal number");
    bool Known = false;
    for (std::size_t Id = 0; Id < T.Names.size(); ++Id)
      if (T.Names[Id] == Team || Cp437ToUtf8(T.Names[Id]) == Team) {
        Rating[Id] = Number_;
        Known = true;
      }
    if (!Known) throw Usage(Where + "no team \"" + Team + "\" in the field");
  }
  return Rating;
}

std::optional<std::int64_t> TiebreakGuess(std::string_view Name) {
  const auto None = std::string_view::npos;
  for (std::size_t Close = Name.rfind(']'); Close != None; Close = Close ? Name.rfind(']', Close - 1) : None) {
    const std::size_t Open = Name.rfind('[', Close);
    if (Open == None) break;
    const std::string_view Inside = Name.substr(Open + 1, Close - Open - 1);
    std::string_view Digits = Inside;
    if (!Digits.empty() && Digits[0] == '-') Digits.remove_prefix(1);
    if (!Digits.empty() && Digits.size() <= 18 && Digits.find_first_not_of("0123456789") == None)
      return std::stoll(std::string(Inside));
  }
  return std::nullopt;
}

std::string U128Text(Uint128 V) {
  if (V == 0) return "0";
  std::string Text;
  while (V) {
    Text.insert(Text.begin(), static_cast<char>('0' + static_cast<int>(V % 10)));
    V /= 10;
  }
  return Text;
}

std::optional<Uint128> ParseU128(std::string_view Text) {
  if (Text.empty() || Text.size() > 39) return std::nullopt;
  Uint128 V = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return std::nullopt;
    Uint128 Next = V * 10 + static_cast<unsigned>(C - '0');
    if (Next / 10 != V) return std::nullopt;
    V = Next;
  }
  return V;
}
