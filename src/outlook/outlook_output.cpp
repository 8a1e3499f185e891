#include "outlook/outlook_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

#include "console/cp437.h"
#include "core/pool_state.h"
#include "core/text_file.h"
#include "outlook/outlook_tree.h"
#include "reports/reports.h"

namespace {

// A name in a column of Width characters; one that does not fit ends in an ellipsis, so
// that a cut name is never taken for a whole one.
std::string Padded(std::string_view Bytes, std::size_t Width) {
  if (Bytes.size() > Width) return NameText(std::string(Bytes.substr(0, Width - 1))) + "\u2026";
  return NameText(std::string(Bytes)) + std::string(Width - Bytes.size(), ' ');
}

std::string Right(const std::string& Text, std::size_t Width) {
  return Text.size() >= Width ? Text : std::string(Width - Text.size(), ' ') + Text;
}

// The columns of a number up to Most: at least Least, so that a small pool's tables keep
// their widths, and as many as its digits in a pool of tens of thousands of entries.
std::size_t NumberWidth(std::uint64_t Most, std::size_t Least) { return std::max(Least, Num(static_cast<long long>(Most)).size()); }

std::string Percent(double F) {
  char B[32];
  std::snprintf(B, sizeof B, "%.2f", F * 100);
  return B;
}

std::string Coloured(const std::string& Text, EntryStatus S, bool Colour) {
  if (!Colour) return Text;
  const char* Code = S == EntryStatus::Alive ? "32" : S == EntryStatus::TieOnly ? "33" : S == EntryStatus::Out ? "2" : "35";
  return std::string("\033[") + Code + "m" + Text + "\033[0m";
}

std::string Header(const OutlookResult& R) {
  const OutlookPool& P = R.Pool;
  std::string W;
  for (int I = 0; I < 6; ++I) W += (I ? "-" : "") + Num(P.Weights[static_cast<std::size_t>(I)]);
  std::string Text = "After round " + Num(P.Round) + ": " + Num(P.GamesLeft) + (P.GamesLeft == 1 ? " game" : " games") +
                     " left, " + Num(P.Entries) + (P.Entries == 1 ? " entry" : " entries") + ", weights " + W + "\n";
  if (P.Method == "exact")
    Text += "Chances over every one of the " + std::to_string(P.Outcomes) + (P.Outcomes == 1 ? " outcome" : " outcomes") +
            (P.Rated ? ", weighed by the ratings" : "") + ".\n";
  else if (P.Method == "sample")
    Text += "Chances from " + std::to_string(P.Samples) + " sampled outcomes, seed " + std::to_string(P.Seed) +
            (P.Rated ? ", drawn by the ratings" : "") + "; +- is the 95% interval.\n";
  return Text + "\n";
}

OutlookFailure OutputFault(const OutlookOptions& O, int Code) {
  return {1, "tambrix-outlook: -o " + O.OutputFile + ": " + std::strerror(Code) + "\n"};
}

// Opens the temporary file beside O.OutputFile, refusing a pool file.
void BeginOutput(const OutlookOptions& O, FileReplacement& File) {
  if (IsPoolFile(O.OutputFile))
    throw OutlookFailure{1, "tambrix-outlook: -o " + O.OutputFile + ": that file holds this pool's data\n"};
  if (int Code = File.Begin(O.OutputFile)) throw OutputFault(O, Code);
}

}  // namespace

std::vector<std::uint32_t> StandingsOrder(const OutlookResult& R) {
  std::vector<std::uint32_t> Order(R.Entries.size());
  std::iota(Order.begin(), Order.end(), 0u);
  std::stable_sort(Order.begin(), Order.end(),
                   [&](std::uint32_t A, std::uint32_t B) { return R.Entries[A].Points > R.Entries[B].Points; });
  return Order;
}

std::string NameText(std::string_view Bytes) { return Cp437ToUtf8(Bytes); }

std::string TeamText(const Tournament& T, int Slot) { return Slot == NoTeam ? "?" : NameText(T.Team[static_cast<std::size_t>(Slot)]); }

bool UseColour(const OutlookOptions& O) {
  return O.OutputFile.empty() && ::isatty(1) && std::getenv("NO_COLOR") == nullptr;
}

void WriteOutput(const OutlookOptions& O, const std::string& Bytes) {
  WriteOutput(O, [&](const ShareSink& Sink) { Sink(Bytes); });
}

namespace {

// A write to standard output failed. When its reader has gone (`| head`), the run ends as
// a pipeline expects, by SIGPIPE and without a word; any other failure is a fault.
[[noreturn]] void StandardOutputFailed() {
  if (errno == EPIPE) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  throw OutlookFailure{2, "tambrix-outlook: standard output: " + std::string(std::strerror(errno)) + "\n"};
}

}  // namespace

void WriteOutput(const OutlookOptions& O, const std::function<void(const ShareSink&)>& Make) {
  if (O.OutputFile.empty()) {
    Make([](std::string_view Piece) {
      if (std::fwrite(Piece.data(), 1, Piece.size(), stdout) != Piece.size()) StandardOutputFailed();
    });
    if (std::fflush(stdout) != 0) StandardOutputFailed();
    return;
  }
  FileReplacement File;
  BeginOutput(O, File);
  // A write that fails leaves no file: the temporary file goes with File (a device or a
  // pipe is written into as the text comes, as standard output is).
  try {
    Make([&](std::string_view Piece) { File.Out().Write(Piece); });
    File.Commit();
  } catch (const RuntimeError& E) {
    throw OutputFault(O, E.Code);
  }
}

void CheckOutput(const OutlookOptions& O) {
  if (O.OutputFile.empty()) return;
  // A named pipe is not opened to be checked: its reader would take the check's close for
  // the end of the output. It is checked when it is written.
  struct stat Kind;
  if (::stat(O.OutputFile.c_str(), &Kind) == 0 && S_ISFIFO(Kind.st_mode)) return;
  FileReplacement Probe;  // its temporary file is removed when it goes
  BeginOutput(O, Probe);
}

Json PoolJson(const OutlookResult& R) {
  Json Pool;
  Pool["round"] = R.Pool.Round;
  Pool["games_left"] = R.Pool.GamesLeft;
  Pool["entries"] = R.Pool.Entries;
  Pool["weights"] = R.Pool.Weights;
  Json J;
  J["pool"] = Pool;
  if (!R.Pool.Method.empty()) {
    J["method"] = R.Pool.Method;
    if (R.Pool.Method == "exact") J["outcomes"] = R.Pool.Outcomes;
    else {
      J["samples"] = R.Pool.Samples;
      J["seed"] = R.Pool.Seed;
    }
  }
  return J;
}

namespace {

// Formats Count items in order, a block of them at a time on every thread, and hands each
// block's text to Sink in order as soon as it and the blocks before it are done: the
// threads take the next block as they finish one, up to two blocks a thread ahead of the
// one being written, so that a million entries are neither formatted on one thread nor
// held whole. The blocks' texts keep their room from block to block.
void WriteFormatted(std::size_t Count, unsigned Threads, const std::function<void(std::size_t, std::string&)>& Format,
                    const ShareSink& Sink) {
  constexpr std::size_t Block = 2048;
  const std::size_t Blocks = (Count + Block - 1) / Block, Workers = std::max(1u, Threads);
  const std::size_t Ahead = 2 * Workers;
  std::vector<std::string> Text(std::min(Ahead, Blocks));
  std::vector<std::size_t> Done(Text.size(), SIZE_MAX);  // the block each text holds when formatted
  std::mutex Lock;
  std::condition_variable Changed;
  std::size_t Taken = 0, Written = 0;
  bool Stop = false;
  std::exception_ptr Fault;
  auto Work = [&] {
    std::unique_lock<std::mutex> Hold(Lock);
    for (;;) {
      Changed.wait(Hold, [&] { return Stop || Taken == Blocks || Taken < Written + Ahead; });
      if (Stop || Taken == Blocks) return;
      const std::size_t B = Taken++;
      std::string& Out = Text[B % Ahead];
      Hold.unlock();
      try {
        Out.clear();
        for (std::size_t I = B * Block; I < std::min(Count, B * Block + Block); ++I) Format(I, Out);
      } catch (...) {
        Hold.lock();
        if (!Fault) Fault = std::current_exception();
        Stop = true;
        Changed.notify_all();
        return;
      }
      Hold.lock();
      Done[B % Ahead] = B;
      Changed.notify_all();
    }
  };
  std::vector<std::thread> Pool;
  for (std::size_t I = 0; I < std::min(Workers, Blocks); ++I) Pool.emplace_back(Work);
  auto Finish = [&] {
    {
      std::lock_guard<std::mutex> Hold(Lock);
      Stop = true;
    }
    Changed.notify_all();
    for (std::thread& Th : Pool) Th.join();
  };
  try {
    for (std::size_t B = 0; B < Blocks; ++B) {
      {
        std::unique_lock<std::mutex> Hold(Lock);
        Changed.wait(Hold, [&] { return Stop || Done[B % Ahead] == B; });
        if (Fault) break;
      }
      Sink(Text[B % Ahead]);
      std::lock_guard<std::mutex> Hold(Lock);
      Written = B + 1;
      Changed.notify_all();
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  if (Fault) std::rethrow_exception(Fault);
}

// Entry X's members into J, which holds those of another entry of the same result or
// none: every member is set again, in the same order, so that its room is used again.
void FillEntryJson(const OutlookResult& R, std::size_t X, Json& J) {
  const OutlookEntry& E = R.Entries[X];
  J["index"] = E.Index;
  J["name"] = NameText(E.Name());
  J["points"] = E.Points;
  J["rank"] = E.Rank;
  J["max_possible"] = E.MaxPossible;
  J["status"] = StatusName(E.Status);
  if (R.HasChances) {
    const EntryChances C = ChancesOf(R, static_cast<std::uint32_t>(X));
    J["wins"] = C.Wins;
    J["ties"] = C.Ties;
    J["share"] = C.Share;
    J["best_finish"] = C.BestFinish;
    J["worst_finish"] = C.WorstFinish;
    if (R.Pool.Method == "sample") {
      const ChanceIntervals In = IntervalsOf(R, static_cast<std::uint32_t>(X));
      J["ci95"]["wins"] = In.Wins;
      J["ci95"]["share"] = In.Share;
    }
  }
}

}  // namespace

namespace {

// Text onto Out, each of its lines indented by Spaces.
void AddIndented(std::string& Out, const std::string& Text, std::size_t Spaces) {
  Out.append(Spaces, ' ');
  for (std::size_t From = 0;;) {
    const std::size_t End = Text.find('\n', From);
    if (End == std::string::npos) return static_cast<void>(Out.append(Text, From));
    Out.append(Text, From, End + 1 - From);
    Out.append(Spaces, ' ');
    From = End + 1;
  }
}

// Head at Depth levels in, dumped with two-space indents and its member Key last, an empty
// array: as it stands (Whole), and cut where that array's items go, so that they can be
// written between without the whole document ever being held (Before ends in "[" and a
// line end, After begins with the array's closing "]").
struct ArrayCut {
  std::string Whole, Before, After;
  ArrayCut(Json Head, const char* Key, std::size_t Depth) {
    Head[Key] = Json::array();
    AddIndented(Whole, Head.dump(2), 2 * Depth);
    const std::size_t Open = Whole.rfind("[]");
    Before = Whole.substr(0, Open) + "[\n";
    After = std::string(2 * (Depth + 1), ' ') + "]" + Whole.substr(Open + 2);
  }
};

// Head at Depth levels in, its member Key last: an array of Count items, each made and
// dumped alone by Item, a block of them a thread at a time. The bytes are those of the
// whole document dumped at once with two-space indents.
void WriteArrayLast(Json Head, const char* Key, std::size_t Depth, std::size_t Count, unsigned Threads,
                    const std::function<void(std::size_t, Json&)>& Item, const ShareSink& Sink) {
  const ArrayCut Cut(std::move(Head), Key, Depth);
  if (Count == 0) {
    Sink(Cut.Whole);
    return;
  }
  Sink(Cut.Before);
  // Each item is dumped as the one element of arrays nested as deep as it stands in the
  // document, so that its lines come indented as there, and is cut out of them: where its
  // line begins and how much follows it are those of a null there.
  const std::size_t Levels = Depth + 2;
  auto Nest = [&] {
    Json Inner = nullptr;
    for (std::size_t L = 0; L < Levels; ++L) Inner = Json::array({std::move(Inner)});
    return Inner;
  };
  const std::string Null = Nest().dump(2);
  const std::size_t At = Null.find("null"), Before = Null.rfind('\n', At) + 1, After = Null.size() - At - 4;
  // Each thread fills one item again and again, for this array only.
  static std::atomic<std::uint64_t> Arrays{0};
  const std::uint64_t This = ++Arrays;
  WriteFormatted(Count, Threads, [&](std::size_t X, std::string& Out) {
    thread_local std::uint64_t Of = 0;
    thread_local Json Made;
    thread_local Json* Inside = nullptr;
    if (Of != This) {
      Made = Nest();
      Inside = &Made;
      for (std::size_t L = 0; L < Levels; ++L) Inside = &(*Inside)[0];
      Of = This;
    }
    Item(X, *Inside);
    const std::string Text = Made.dump(2);
    Out.append(Text, Before, Text.size() - Before - After);
    Out += X + 1 < Count ? ",\n" : "\n";
  }, Sink);
  Sink(Cut.After);
}

}  // namespace

void WriteStandingsJson(const OutlookResult& R, unsigned Threads, const ShareSink& Sink) {
  WriteArrayLast(PoolJson(R), "entries", 0, R.Entries.size(), Threads, [&](std::size_t X, Json& J) { FillEntryJson(R, X, J); }, Sink);
  Sink("\n");
}

void WriteStandingsText(const OutlookResult& R, bool Colour, unsigned Threads, const ShareSink& Sink) {
  Sink(Header(R));
  const std::vector<std::uint32_t> Order = StandingsOrder(R);
  const bool Chances = R.HasChances, Sampled = R.Pool.Method == "sample";
  // Ranks and finishes run to the number of entries.
  const std::size_t RankWidth = NumberWidth(R.Entries.size(), 4);
  if (!Chances) {
    Sink(Right("Rank", RankWidth) + "  Name                              Points      Max  Status\n");
    WriteFormatted(Order.size(), Threads, [&](std::size_t I, std::string& Out) {
      const OutlookEntry& E = R.Entries[Order[I]];
      Out += Right(Num(E.Rank), RankWidth) + "  " + Padded(Unquoted(E.Name().substr(0, StandingNameMax)), 32) + " " +
             Right(Num(E.Points), 7) + "  " + Right(Num(E.MaxPossible), 7) + "  " +
             Coloured(StatusName(E.Status), E.Status, Colour) + "\n";
    }, Sink);
    return;
  }
  // The name gives up the columns that wider ranks and finishes take, down to 8.
  const std::size_t BestWidth = NumberWidth(R.Entries.size(), 4), WorstWidth = NumberWidth(R.Entries.size(), 5);
  const std::size_t Wider = RankWidth - 4 + BestWidth - 4 + WorstWidth - 5, Widest = Sampled ? 16 : 19;
  const std::size_t NameWidth = Widest - std::min(Wider, Widest - 8);
  std::string Top = Right("Rank", RankWidth) + " " + Padded("Name", NameWidth) + " Points    Max Status  ";
  Top += Sampled ? "  Wins%   +-  Share%   +-" : "  Wins%  Ties% Share%";
  Sink(Top + " " + Right("Best", BestWidth) + " " + Right("Worst", WorstWidth) + "\n");
  WriteFormatted(Order.size(), Threads, [&](std::size_t I, std::string& Out) {
    const std::uint32_t X = Order[I];
    const OutlookEntry& E = R.Entries[X];
    const EntryChances C = ChancesOf(R, X);
    const std::string Status = StatusName(E.Status);
    std::string Line = Right(Num(E.Rank), RankWidth) + " " + Padded(Unquoted(E.Name().substr(0, StandingNameMax)), NameWidth) + " " +
                       Right(Num(E.Points), 6) + " " + Right(Num(E.MaxPossible), 6) + " " +
                       Coloured(Status, E.Status, Colour) + std::string(8 - std::min<std::size_t>(8, Status.size()), ' ');
    if (!Sampled) {
      Line += " " + Right(Percent(C.Wins), 6) + " " + Right(Percent(C.Ties), 6) + " " + Right(Percent(C.Share), 6);
    } else {
      auto Plus = [](const std::array<double, 2>& I) { return Percent((I[1] - I[0]) / 2); };
      const ChanceIntervals In = IntervalsOf(R, X);
      Line += " " + Right(Percent(C.Wins), 6) + " " + Right(Plus(In.Wins), 4) + " " + Right(Percent(C.Share), 6) + " " +
              Right(Plus(In.Share), 4);
    }
    Line += " " + Right(Num(C.BestFinish), BestWidth) + " " + Right(Num(C.WorstFinish), WorstWidth);
    Out += Line + "\n";
  }, Sink);
}

std::array<double, 2> SwingShares(const GameSwing& G, std::uint32_t Entry) {
  const std::array<Uint128, 2>& Share = G.Share.Of(Entry);
  return {ShareFraction(Share[0], G.Weight[0]), ShareFraction(Share[1], G.Weight[1])};
}

namespace {

// The entries to list for a game: all, or the Top with the largest swing.
std::vector<std::uint32_t> SwingOrder(const GameSwing& G, std::uint32_t Count, std::uint32_t Top) {
  std::vector<std::uint32_t> Order(Count);
  std::iota(Order.begin(), Order.end(), 0u);
  if (Top == 0 || Top >= Count) return Order;
  std::vector<double> Swing(Count);
  for (std::uint32_t X = 0; X < Count; ++X) {
    const auto S = SwingShares(G, X);
    Swing[X] = std::fabs(S[0] - S[1]);
  }
  std::stable_sort(Order.begin(), Order.end(), [&](std::uint32_t A, std::uint32_t B) { return Swing[A] > Swing[B]; });
  Order.resize(Top);
  return Order;
}

}  // namespace

void WriteGamesJson(const Pool& P, const OutlookResult& R, std::uint32_t Top, unsigned Threads, const ShareSink& Sink) {
  // Each game's entries as the standings' are: a million entries make a document of some
  // hundreds of megabytes, and its tree in memory was some gigabytes.
  const ArrayCut Cut(PoolJson(R), "games", 0);
  if (R.Games.empty()) {
    Sink(Cut.Whole + "\n");
    return;
  }
  Sink(Cut.Before);
  for (std::size_t I = 0; I < R.Games.size(); ++I) {
    const GameSwing& G = R.Games[I];
    Json Game;
    Game["round"] = RoundOfGame(G.Game);
    Game["game"] = GameInRound(G.Game);
    Game["first"] = TeamText(P.T, G.First);
    Game["second"] = TeamText(P.T, G.Second);
    const std::vector<std::uint32_t> Order = SwingOrder(G, P.Entries.Count, Top);
    WriteArrayLast(std::move(Game), "entries", 2, Order.size(), Threads, [&](std::size_t K, Json& J) {
      const auto S = SwingShares(G, Order[K]);
      J["index"] = Order[K] + 1;
      J["if_first"] = S[0];
      J["if_second"] = S[1];
    }, Sink);
    Sink(I + 1 < R.Games.size() ? ",\n" : "\n");
  }
  Sink(Cut.After + "\n");
}

std::string GamesText(const Pool& P, const OutlookResult& R, std::uint32_t Top, bool) {
  std::string Out = Header(R);
  if (R.Games.empty()) Out += "No game of the next round has both its teams known.\n";
  // The entry's number runs to the number of entries; the name gives up what it takes.
  const std::size_t IndexWidth = NumberWidth(P.Entries.Count, 4), NameWidth = 30 - std::min<std::size_t>(IndexWidth - 4, 22);
  for (const GameSwing& G : R.Games) {
    Out += "Round " + Num(RoundOfGame(G.Game)) + " game " + Num(GameInRound(G.Game)) + ": " + TeamText(P.T, G.First) +
           " against " + TeamText(P.T, G.Second) + "\n";
    Out += Right("#", IndexWidth) + " " + Padded("Name", NameWidth) + Right("share if first wins", 20) + Right("if second wins", 16) + Right("swing", 8) + "\n";
    for (std::uint32_t X : SwingOrder(G, P.Entries.Count, Top)) {
      const auto S = SwingShares(G, X);
      Out += Right(Num(X + 1), IndexWidth) + " " + Padded(Unquoted(P.Entries.Name(X).substr(0, StandingNameMax)), NameWidth) +
             Right(Percent(S[0]) + "%", 20) + Right(Percent(S[1]) + "%", 16) + Right(Percent(std::fabs(S[0] - S[1])), 8) +
             "\n";
    }
    Out += "\n";
  }
  return Out;
}
