/*
 * Turns a command line into one run of one command over a pool. RunOutlook parses the options,
 * makes the named paths absolute, enters the pool's directory and calls the handler that the
 * command table gives. The handlers that report on entries load a Pool, fill an OutlookResult by
 * search, by counting or from shard files, and pass it to the writers. The order inside them
 * matters: the picks are let go partway through, so whatever reads them comes first, and name
 * lines left in the picks file come back after the counting. Failures travel as OutlookFailure
 * exceptions and become the exit code.
 */
#include "outlook/outlook_cli.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "console/console.h"
#include "core/pool_state.h"
#include "core/text_file.h"
#include "outlook/csv_table.h"
#include "outlook/entry_page.h"
#include "outlook/outlook_output.h"
#include "outlook/outlook_share.h"
#include "outlook/outlook_tree.h"

namespace {

constexpr const char* Version = "tambrix-outlook 1.0\n";

// Only builds the failure; the caller has to throw it. The prefix and the line end are added here
// because the text goes to standard error unchanged.
OutlookFailure Usage(const std::string& Text) { return {1, "tambrix-outlook: " + Text + "\n"}; }

// Digits alone pass, so a sign, a space or a decimal point is refused. The limit of 19 digits
// keeps std::stoull from overflowing: the largest such number, 9999999999999999999, is still below
// 2^64.
std::uint64_t WholeNumber(const char* Option, const std::string& Text, std::uint64_t Least) {
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 19)
    throw Usage(std::string(Option) + " needs a whole number, not \"" + Text + "\"");
  const std::uint64_t V = std::stoull(Text);
  if (V < Least) throw Usage(std::string(Option) + " needs a number of at least " + std::to_string(Least));
  return V;
}

std::string HelpText() {
  std::string Text =
      "Usage: tambrix-outlook [OPTION]... COMMAND [ARGUMENT]...\n"
      "Tells who can still win a TAMBRIX pool, from the pool's files (read only).\n\nCommands:\n";
  for (const auto& C : OutlookCommands()) {
    std::string Name = C.Name;
    // Pads the name to 14 columns, with at least one space when it is longer: "path NAME" has 9
    // characters and gets 5 spaces. The subtraction is unsigned, hence the test before it.
    Text += "  " + Name + std::string(Name.size() < 14 ? 14 - Name.size() : 1, ' ') + C.Summary + "\n";
  }
  Text +=
      "\nOptions:\n"
      "  -C DIR             read the pool in DIR instead of the current directory\n"
      "  --exact            count every outcome\n"
      "  --sample N         draw N outcomes instead\n"
      "  --seed S           seed of the draw (default 1)\n"
      "  --budget SECONDS   time allowed for exact work (default 10)\n"
      "  --ratings FILE     weigh outcomes by team ratings (lines TEAM<TAB>RATING)\n"
      "  --assume TEAM      TEAM wins its next game (repeat for more wins)\n"
      "  --final-total N    split a tie at the top after the final by the guess closest to N\n"
      "  --format FORMAT    text (default), json, or for status and chances csv or html\n"
      "  --title TEXT       page: the title (default \"" + OutlookOptions().Title + "\")\n"
      "  --brackets         page: every player's bracket even above " + std::to_string(ShareBracketsLimit) + " entries\n"
      "  --threads N        threads to use (default: every core)\n"
      "  -o FILE            write to FILE instead of standard output\n"
      "  --shard K/N        count only the K-th of N parts of the outcomes (JSON for merge)\n"
      "  --top K            games: keep the K entries with the largest swing\n"
      "  --help, --version  show this help or the version\n"
      "\nSee tambrix-outlook(1).\n";
  return Text;
}

// The pool, read from the directory the options name.
Pool ReadPool(const OutlookOptions& O, NameLines Names = NameLines::Now) { return LoadPool(O, Names); }

// The name lines the heavy commands leave in the picks file while they count, read back
// once the counting's tables are gone, on every thread. The picks go first (nothing after
// reads them): the rows and the results are already near the run's peak. Read beside
// the making of the rows, the names were a sixth more at a million entries.
void NamesAfterCounting(Pool& P, std::vector<OutlookEntry>& Rows, unsigned Threads) {
  // Without NamesLater the pool held the names when the rows were made, so they are named already
  // and there is nothing to read.
  if (!P.Entries.NamesLater) return;
  LetGo(P.Entries.Picks);
  // TakeNames has to come before NameRows: a row keeps a pointer to its name's bytes, not a copy.
  // For the same reason the pool must outlive the rows.
  TakeNames(P, ReadNameBook(P, Threads));
  NameRows(P, Rows);
}

// A result that says only what the pool is; its rows are made once the counting is done.
OutlookResult PoolResult(const Pool& P) {
  OutlookResult R;
  R.Pool.Round = P.T.ResultsThrough;
  R.Pool.GamesLeft = static_cast<int>(P.T.Open.size());
  R.Pool.Entries = P.Entries.Count;
  // The pool's weights are indexed by round from 1 to 6, the result's from 0 to 5.
  for (int I = 0; I < 6; ++I) R.Pool.Weights[static_cast<std::size_t>(I)] = P.T.Weights[I + 1];
  return R;
}

// For callers that want the rows at once. They come from BasicEntries without a status, which is
// Unknown until verdicts or statuses are applied.
OutlookResult BasicResult(const Pool& P) {
  OutlookResult R = PoolResult(P);
  R.Entries = BasicEntries(P);
  return R;
}

// A bracket has 63 games, so the shift is at most 63 and the count fits: 2^63 with every game
// open, 1 with none.
std::uint64_t OutcomeCount(const Pool& P) { return std::uint64_t{1} << P.T.Open.size(); }

// The range of outcome indices of a shard.
void ShardRange(const OutlookOptions& O, const Pool& P, EnumerationRequest& Q) {
  // Held in 128 bits because 2^63 outcomes times a shard number of up to 1000000 does not fit in
  // 64.
  const Uint128 All = static_cast<Uint128>(1) << P.T.Open.size();
  if (O.ShardCount == 0) {
    Q.RangeFirst = 0;
    Q.RangeEnd = static_cast<std::uint64_t>(All);
    return;
  }
  // Both bounds round down by the same formula, so one shard's end is the next one's start and the
  // parts cover each outcome once. With 3 open games and N = 3, the 8 outcomes split into [0, 2),
  // [2, 5) and [5, 8). When N exceeds the number of outcomes, some ranges are empty.
  Q.RangeFirst = static_cast<std::uint64_t>(All * (O.ShardIndex - 1) / O.ShardCount);
  Q.RangeEnd = static_cast<std::uint64_t>(All * O.ShardIndex / O.ShardCount);
}

// The size of the draw when exact counting is judged too slow and --sample was not given.
constexpr std::uint64_t DefaultSamples = 100000;
// Entry-outcomes a second one thread is taken to manage, to judge whether exact fits.
constexpr double RatePerThread = 1e9;

// Runs the chances (and the swings of SwingGames) by the method the options ask for.
OutlookResult Chances(const OutlookOptions& O, Pool& P, std::vector<int> SwingGames) {
  // The rows are not made yet, so that they do not take up room beside the tables of the counting.
  OutlookResult R = PoolResult(P);
  EnumerationRequest Q;
  Q.Threads = O.Threads;
  Q.FinalTotal = O.FinalTotal;
  Q.SwingGames = std::move(SwingGames);
  // Once the walk has its copy of the picks, nothing after reads the rows: the most of
  // every entry comes from the walk (exact, OutlookResult::MaxPossible) or from the status
  // search before it (samples).
  Q.RowsRead = [&P] { LetGo(P.Entries.Picks); };
  if (!O.RatingsFile.empty()) Q.Ratings = LoadRatings(O.RatingsFile, P.T);
  // An empty list of ratings stands for outcomes that all weigh the same, so it also tells that
  // the result is unrated.
  R.Pool.Rated = !Q.Ratings.empty();
  // A shard is a range of outcome indices, which only an exact count has, so --shard implies exact
  // whatever the budget.
  bool Exact = O.Exact || O.ShardCount > 0;
  if (!Exact && !O.Samples) {
    // hardware_concurrency may return 0 when the number of cores is not known; at least one thread
    // keeps the division below meaningful.
    const unsigned Threads = O.Threads ? O.Threads : std::max(1u, std::thread::hardware_concurrency());
    // The estimate is outcomes times entries. With 15 open games and 1000000 entries it is about
    // 3.3e10, which 4 threads are taken to do in 8.2 seconds, so the default budget of 10 chooses
    // exact. A 16th open game doubles that to 16.4 seconds, and samples are drawn instead.
    const double Work = std::ldexp(1.0, static_cast<int>(P.T.Open.size())) * std::max<std::uint32_t>(P.Entries.Count, 1);
    // Above 62 open games the choice is samples however large the budget; only --exact or --shard
    // overrides that.
    Exact = P.T.Open.size() <= 62 && Work / (RatePerThread * Threads) <= O.Budget;
  }
  if (Exact) {
    ShardRange(O, P, Q);
    Q.Exact = true;
    R.Pool.Method = "exact";
    R.Pool.Outcomes = OutcomeCount(P);
    // The result carries its range along because a shard file records which outcomes it covers.
    R.RangeFirst = Q.RangeFirst;
    R.RangeEnd = Q.RangeEnd;
    R.RangeWhole = O.ShardCount == 0;
    Enumerate(P, Q, R);
    // Needs the raw sums that Enumerate just left in R, and returns the statuses apart because
    // there are no rows to put them in yet.
    const std::vector<EntryStatus> Statuses = FinishChances(P, R, false);
    R.Entries = BasicEntries(P);
    // The picks may be gone by now, so the most of each entry is taken from the walk's own
    // finding. Moving the table in lets its room go before the names are read.
    ApplyMaxPossible(R.Entries, std::move(R.MaxPossible));
    ApplyStatuses(R.Entries, Statuses);
    NamesAfterCounting(P, R.Entries, O.Threads);
  } else {
    Q.Exact = false;
    Q.Samples = O.Samples.value_or(DefaultSamples);
    Q.Seed = O.Seed;
    R.Pool.Method = "sample";
    R.Pool.Samples = Q.Samples;
    R.Pool.Seed = Q.Seed;
    // Has to run before Enumerate, which may let the picks go that this search reads. No RowsRead
    // is passed here, since Enumerate still needs them afterwards.
    const std::vector<StatusVerdict> Verdicts = DecideStatus(P, O.Budget, O.Threads, O.FinalTotal);
    Enumerate(P, Q, R);
    // The returned statuses are dropped: a draw can miss the one outcome in which an entry is
    // first, so the status comes from the search above.
    FinishChances(P, R, true);
    R.Entries = BasicEntries(P);
    ApplyVerdicts(R.Entries, Verdicts);
    NamesAfterCounting(P, R.Entries, O.Threads);
  }
  return R;
}

// ---------------------------------------------------------------- shards

Json ShardJson(const OutlookOptions& O, const Pool& P, const OutlookResult& R) {
  // Writes raw sums rather than fractions, since sums of separate ranges can be added without
  // rounding. RunMerge reads these keys back, so a change to a name or to the order inside an
  // array has to be made in both.
  Json J = PoolJson(R);
  J["shard"] = {O.ShardIndex, O.ShardCount};
  J["command"] = O.Command;
  J["fingerprint"] = std::to_string(P.Fingerprint);
  J["rated"] = R.Pool.Rated;
  J["range"] = {R.RangeFirst, R.RangeEnd};
  // The 128-bit sums go as text, as they can exceed the largest JSON integer the library holds.
  // BigField turns them back.
  J["total_weight"] = U128Text(R.TotalWeight);
  Json List = Json::array();
  // Entries with no first place get a row of zeros too: merge matches rows by position and refuses
  // a list whose length is not the pool's entry count.
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X) {
    const EntryCounts& C = R.Counts.Of(X);
    List.push_back(Json{{"index", X + 1},
                        {"wins_count", C.WinsCount},
                        {"ties_count", C.TiesCount},
                        {"wins_weight", U128Text(C.WinsWeight)},
                        {"ties_weight", U128Text(C.TiesWeight)},
                        {"share", U128Text(C.Share)},
                        {"share_sq", U128Text(C.ShareSq)},
                        {"best_finish", R.Best[X]},
                        {"worst_finish", R.Worst[X]}});
  }
  J["counts"] = std::move(List);
  Json Games = Json::array();
  for (const GameSwing& G : R.Games) {
    Json Shares = Json::array();
    // Unlike the counts, this list holds just the entries that have a share in the game, so each
    // row carries its number, from 1. Entries 0 and 4 become rows starting with 1 and 5.
    for (std::size_t L = 0; L < G.Share.Entry.size(); ++L)
      Shares.push_back({G.Share.Entry[L] + 1, U128Text(G.Share.Sums[L][0]), U128Text(G.Share.Sums[L][1])});
    Games.push_back(Json{{"game", G.Game}, {"weight", {U128Text(G.Weight[0]), U128Text(G.Weight[1])}}, {"shares", Shares}});
  }
  J["swings"] = std::move(Games);
  return J;
}

// Gives one message for a field that is not text and for text that does not parse. What it throws
// is not a Json exception, so it passes through the handlers in RunMerge unchanged.
Uint128 BigField(const Json& J, const std::string& File) {
  if (J.is_string())
    if (auto V = ParseU128(J.get<std::string>())) return *V;
  throw Usage(File + ": not a shard written by --shard");
}

void Print(const OutlookOptions& O, const std::string& Text) { WriteOutput(O, Text); }

// The standings as CSV, or as the page to share (status, chances and page).
void PrintSharable(const OutlookOptions& O, const Pool& P, const OutlookResult& R) {
  // Anything but csv is written as the page, so a caller must have settled the format before. The
  // interval columns belong to samples, since an exact count has no spread to show.
  if (O.Format == "csv") {
    const std::vector<ShareEntry> Rows = ShareEntries(R);
    const CsvColumns Columns{R.HasChances, R.Pool.Method == "sample"};
    WriteOutput(O, [&](const ShareSink& Sink) { WriteCsvTable(Rows, Columns, Sink); });
    return;
  }
  const SharePage Page = OutlookSharePage(P, R, O.Title, PageTime(), O.Brackets);
  WriteOutput(O, [&](const ShareSink& Sink) { WriteSharePage(Page, Sink); });
}


// Entries whose status the budget left unknown are told on standard error too, once the
// output is written, with what decides them: the rows alone would not say why.
void NoteUndecided(const OutlookOptions& O, const OutlookResult& R) {
  const auto Unknown = std::count_if(R.Entries.begin(), R.Entries.end(),
                                     [](const OutlookEntry& E) { return E.Status == EntryStatus::Unknown; });
  if (Unknown == 0) return;
  // Standard output is buffered, so without the flush the note could appear ahead of the table on
  // a terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "tambrix-outlook: %ld %s undecided within --budget %g (status unknown); a larger --budget decides %s\n",
               static_cast<long>(Unknown), Unknown == 1 ? "entry" : "entries", O.Budget, Unknown == 1 ? "it" : "them");
}

// The standings of a result in the format asked for.
void PrintResults(const OutlookOptions& O, const Pool& P, const OutlookResult& R) {
  // The undecided note follows in each format, as it goes to standard error and cannot disturb CSV
  // or JSON being piped on.
  if (O.Format == "csv" || O.Format == "html") {
    PrintSharable(O, P, R);
  } else if (O.Format == "json") {
    WriteOutput(O, [&](const ShareSink& Sink) { WriteStandingsJson(R, outlook_tree::ThreadCount(O.Threads), Sink); });
  } else {
    WriteOutput(O, [&](const ShareSink& Sink) { WriteStandingsText(R, UseColour(O), outlook_tree::ThreadCount(O.Threads), Sink); });
  }
  NoteUndecided(O, R);
}
void PrintChances(const OutlookOptions& O, const Pool& P, const OutlookResult& R) {
  if (O.Command == "games") {
    // The option itself refuses 0, so the 0 that JSON gets by default can only mean that --top was
    // not given.
    const std::uint32_t Top = O.Top.value_or(O.Format == "json" ? 0 : 10);
    if (O.Format == "json")
      WriteOutput(O, [&](const ShareSink& Sink) { WriteGamesJson(P, R, Top, outlook_tree::ThreadCount(O.Threads), Sink); });
    else
      Print(O, GamesText(P, R, Top, UseColour(O)));
    return;
  }
  PrintResults(O, P, R);
}

// The heavy commands read the name lines back once the counting is done; a tiebreak
// guess is read from the names during it.
NameLines NamesFor(const OutlookOptions& O) { return O.FinalTotal ? NameLines::Now : NameLines::Later; }

// Serves two commands: games differs from chances by the list of swing games passed to the count
// and by the writer chosen at the end.
void RunChancesOrGames(const OutlookOptions& O) {
  Pool P = ReadPool(O, NamesFor(O));
  std::vector<int> Swing;
  if (O.Command == "games") Swing = NextRoundGames(P.T);
  OutlookResult R = Chances(O, P, Swing);
  // A shard covers part of the outcomes, so its raw sums are printed for merge and no standings
  // are made from them.
  if (O.ShardCount) {
    Print(O, ShardJson(O, P, R).dump() + "\n");
    return;
  }
  PrintChances(O, P, R);
}

// Adds the raw sums of all N shards to what one exact run over every outcome would have found,
// then finishes and prints as that run does. The pool is loaded again, since the files hold
// neither names nor points, and each file must carry its fingerprint. The --assume choices must
// therefore be repeated for merge.
void RunMerge(const OutlookOptions& O) {
  if (O.Arguments.empty()) throw Usage("merge needs the files that --shard wrote");
  std::vector<Json> Shards;
  for (const std::string& File : O.Arguments) {
    std::ifstream In(File, std::ios::binary);
    if (!In) throw Usage(File + ": " + std::strerror(errno));
    // With exceptions turned off, a file that is not JSON gives a discarded value, which the next
    // test turns into a plain message.
    Json J = Json::parse(In, nullptr, false);
    if (J.is_discarded() || !J.is_object() || !J.contains("shard") || !J.contains("counts"))
      throw Usage(File + ": not a shard written by --shard");
    Shards.push_back(std::move(J));
  }
  // The first file settles which command was run and into how many parts; the rest must agree with
  // it. The copy keeps the output options given to merge.
  OutlookOptions Merged = O;
  try {
    Merged.Command = Shards[0]["command"].get<std::string>();
    Merged.ShardCount = Shards[0]["shard"][1].get<unsigned>();
  } catch (const Json::exception&) {
    throw Usage(O.Arguments[0] + ": not a shard written by --shard");
  }
  const Pool P = ReadPool(Merged);
  OutlookResult R = BasicResult(P);
  // The shard files do not carry each entry's most possible total, so it is worked out from the
  // picks, which this command keeps.
  FillMaxPossible(P, R.Entries, O.Threads);
  R.Pool.Method = "exact";
  R.Pool.Outcomes = OutcomeCount(P);
  std::vector<EntryCounts> Sums(P.Entries.Count);  // by entry, put in R.Counts after
  // Start values that any real rank replaces: the best finish is a minimum over the shards, the
  // worst a maximum.
  R.Best.assign(P.Entries.Count, UINT32_MAX);
  R.Worst.assign(P.Entries.Count, 0);
  const std::vector<int> Swing = Merged.Command == "games" ? NextRoundGames(P.T) : std::vector<int>{};
  // The games and their sides come from the pool. The shards' swings are matched to them by
  // position, which holds because the same pool gives the same list.
  for (int G : Swing) {
    GameSwing S;
    S.Game = G;
    S.First = P.T.Side(G, 0, P.T.Winner);
    S.Second = P.T.Side(G, 1, P.T.Winner);
    R.Games.push_back(std::move(S));
  }
  std::vector<std::map<std::uint32_t, std::array<Uint128, 2>>> GameShares(R.Games.size());  // by entry, put in R.Games after
  // Indexed by shard number from 1; place 0 stays unused.
  std::vector<bool> Seen(Merged.ShardCount + 1, false);
  for (std::size_t I = 0; I < Shards.size(); ++I) {
    const Json& J = Shards[I];
    const std::string& File = O.Arguments[I];
    try {
      const unsigned K = J["shard"][0].get<unsigned>(), N = J["shard"][1].get<unsigned>();
      // Checked before K is used: once N equals the expected count, K from 1 to N is a valid index
      // into Seen.
      if (N != Merged.ShardCount || J["command"].get<std::string>() != Merged.Command)
        throw Usage(File + ": a shard of another run");
      if (J["fingerprint"].get<std::string>() != std::to_string(P.Fingerprint))
        throw Usage(File + ": a shard of another pool, or of other --assume choices");
      // A shard added twice would double the weight of its outcomes, so a repeated number ends the
      // run.
      if (K < 1 || K > N || Seen[K]) throw Usage(File + ": shard " + std::to_string(K) + " given twice");
      Seen[K] = true;
      R.Pool.Rated = J["rated"].get<bool>();
      // The sums are integers, so the order of the files on the command line does not change the
      // result.
      R.TotalWeight += BigField(J["total_weight"], File);
      const Json& Counts = J["counts"];
      if (Counts.size() != P.Entries.Count) throw Usage(File + ": a shard of another pool");
      for (std::uint32_t X = 0; X < P.Entries.Count; ++X) {
        const Json& C = Counts[X];
        EntryCounts& Sum = Sums[X];
        Sum.WinsCount += C["wins_count"].get<std::uint64_t>();
        Sum.TiesCount += C["ties_count"].get<std::uint64_t>();
        Sum.WinsWeight += BigField(C["wins_weight"], File);
        Sum.TiesWeight += BigField(C["ties_weight"], File);
        Sum.Share += BigField(C["share"], File);
        Sum.ShareSq += BigField(C["share_sq"], File);
        R.Best[X] = std::min(R.Best[X], C["best_finish"].get<std::uint32_t>());
        R.Worst[X] = std::max(R.Worst[X], C["worst_finish"].get<std::uint32_t>());
      }
      const Json& Games = J["swings"];
      if (Games.size() != R.Games.size()) throw Usage(File + ": a shard of another run");
      for (std::size_t G = 0; G < R.Games.size(); ++G) {
        for (int Side = 0; Side < 2; ++Side)
          R.Games[G].Weight[static_cast<std::size_t>(Side)] += BigField(Games[G]["weight"][Side], File);
        for (const Json& S : Games[G]["shares"]) {
          const std::uint32_t X = S[0].get<std::uint32_t>();
          if (X < 1 || X > P.Entries.Count) throw Usage(File + ": not a shard written by --shard");
          // The first use of an entry creates a pair of zeros in the map. The file numbers entries
          // from 1, the map from 0.
          std::array<Uint128, 2>& Sum = GameShares[G][X - 1];
          Sum[0] += BigField(S[1], File);
          Sum[1] += BigField(S[2], File);
        }
      }
    } catch (const Json::exception&) {
      throw Usage(File + ": not a shard written by --shard");
    }
  }
  // A missing part would leave fractions that look complete but cover too few outcomes. Given
  // files 1 and 3 of 3, this stops with shard 2 named.
  for (unsigned K = 1; K <= Merged.ShardCount; ++K)
    if (!Seen[K]) throw Usage("merge: shard " + std::to_string(K) + " of " + std::to_string(Merged.ShardCount) + " is missing");
  // For appends, so entries must come in rising order, as this loop gives them. Those left out
  // read as zeros through Of.
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X)
    if (Sums[X].WinsCount || Sums[X].TiesCount) R.Counts.For(X) = Sums[X];
  // A std::map runs through its keys in rising order, which is what For needs.
  for (std::size_t G = 0; G < R.Games.size(); ++G)
    for (const auto& [X, Sum] : GameShares[G])
      if (Sum[0] || Sum[1]) R.Games[G].Share.For(X) = Sum;
  // With every shard present the sums cover all outcomes, so they settle each status as an exact
  // run would.
  ApplyStatuses(R.Entries, FinishChances(P, R, false));
  // Merged, not O: PrintChances chooses its writer by the command of the shards, while O still
  // says merge.
  PrintChances(Merged, P, R);
}

void RunStatus(const OutlookOptions& O) {
  Pool P = ReadPool(O, O.FinalTotal ? NameLines::Now : NameLines::LaterAfterRoundOne);
  OutlookResult R;
  if (P.T.Open.empty() && O.FinalTotal) {
    // One outcome left: the tiebreak decides who is first.
    OutlookOptions Exact = O;
    // Forces the count of that single outcome, so neither the budget nor --sample can turn it into
    // a draw.
    Exact.Exact = true;
    R = Chances(Exact, P, {});
    // The count served only to settle ranks at the top; cleared, the result is printed as a plain
    // status without columns of chances.
    R.HasChances = false;
    R.Pool.Method.clear();
  } else {
    // The rows and names need no picks, nor the names the verdicts once they are in the rows.
    std::vector<StatusVerdict> Verdicts =
        DecideStatus(P, O.Budget, O.Threads, O.FinalTotal, [&P] { LetGo(P.Entries.Picks); });
    // Made only after the search has finished, so that its lists and the rows are not held
    // together.
    R = BasicResult(P);
    ApplyVerdicts(R.Entries, Verdicts);
    // Let go before the names are read back, which keeps the two from being held at the same time.
    LetGo(Verdicts);
    NamesAfterCounting(P, R.Entries, O.Threads);
  }
  PrintResults(O, P, R);
}

// The entry NAME means: the whole name line, its standings form, or a part of it in any
// letter case that only one entry holds.
std::uint32_t FindEntry(const Pool& P, const std::string& Name) {
  // Three passes go from strict to loose, and the first with a match decides. With entries "Ann"
  // and "Anna", the name "Ann" matches one whole line and is found, while "ann" reaches the last
  // pass, fits both and is refused as ambiguous.
  const EntryTable& E = P.Entries;
  // Keeps the first match but counts them all, so that the message can say how many there are.
  // Several matches end the run instead of falling through to a looser pass.
  auto Unique = [&](auto Match) -> std::optional<std::uint32_t> {
    std::optional<std::uint32_t> Found;
    std::uint32_t Count = 0;
    for (std::uint32_t X = 0; X < E.Count; ++X)
      if (Match(E.Name(X))) {
        if (!Found) Found = X;
        ++Count;
      }
    if (Count > 1) throw Usage("\"" + Name + "\" matches " + std::to_string(Count) + " entries");
    return Found;
  };
  if (auto X = Unique([&](std::string_view N) { return N == Name || NameText(N) == Name; })) return *X;
  if (auto X = Unique([&](std::string_view N) {
        const std::string_view S = Unquoted(N.substr(0, StandingNameMax));
        return S == Name || NameText(S) == Name;
      }))
    return *X;
  // An empty text is a part of every name, so it is kept out of the loosest pass.
  const std::string Upper = UpperCase(Name);
  if (!Upper.empty())
    if (auto X = Unique([&](std::string_view N) {
          return UpperCase(std::string(N)).find(Upper) != std::string::npos ||
                 UpperCase(NameText(N)).find(Upper) != std::string::npos;
        }))
      return *X;
  throw Usage("no entry matches \"" + Name + "\"");
}

void RunPath(const OutlookOptions& O) {
  if (O.Arguments.size() != 1) throw Usage("path needs one NAME");
  // Names are read at once here, because FindEntry needs them before the search can start.
  const Pool P = ReadPool(O);
  const std::uint32_t E = FindEntry(P, O.Arguments[0]);
  OutlookResult R = BasicResult(P);
  const PathAnswer A = FindPath(P, E, O.Budget, O.FinalTotal, O.Threads);
  std::vector<std::int64_t> Final;
  std::vector<std::uint32_t> Order;
  if (A.Found) {
    Final = ScoreOutcome(P, A.Winners);
    for (std::uint32_t X = 0; X < P.Entries.Count; ++X) Order.push_back(X);
    // Stable, so entries with equal totals stay in file order.
    std::stable_sort(Order.begin(), Order.end(), [&](std::uint32_t X, std::uint32_t Y) { return Final[X] > Final[Y]; });
  }
  const std::size_t Shown = std::min<std::size_t>(Order.size(), 10);
  // One more than the number of entries with a higher total, so equal totals share a rank: 90, 85,
  // 85, 80 rank 1, 2, 2, 4. It goes through every entry, which is affordable because only the
  // listed rows ask for it.
  auto RankOf = [&](std::uint32_t X) {
    std::uint32_t Above = 0;
    for (std::uint32_t Y = 0; Y < P.Entries.Count; ++Y) Above += Final[Y] > Final[X];
    return Above + 1;
  };
  if (O.Format == "json") {
    Json J = PoolJson(R);
    J["entry"] = {{"index", E + 1}, {"name", NameText(P.Entries.Name(E))}};
    J["found"] = A.Found;
    J["alone"] = A.Found && A.Alone;
    // Tells a search that ran out of time from one that proved there is no such outcome; both have
    // found as false.
    if (A.TimedOut && !A.Found) J["unknown"] = true;
    Json Winners = Json::array();
    Json Top = Json::array();
    if (A.Found) {
      for (int K : P.T.Open)
        Winners.push_back(Json{{"round", RoundOfGame(K)}, {"game", GameInRound(K)}, {"winner", TeamText(P.T, A.Winners[K])}});
      bool Listed = false;
      // Lists the first ten and then goes on only until E is listed, skipping the others, so at
      // most 11 rows come out. E can lie below the tenth row when many tie: if 12 share the top
      // total and E is last of them in the file, it follows the ten, still with rank 1.
      for (std::size_t I = 0; I < Order.size() && (I < Shown || !Listed); ++I) {
        const std::uint32_t X = Order[I];
        if (I >= Shown && X != E) continue;
        Listed = Listed || X == E;
        Top.push_back(Json{{"index", X + 1}, {"name", NameText(P.Entries.Name(X))}, {"points", Final[X]}, {"rank", RankOf(X)}});
      }
    }
    J["winners"] = std::move(Winners);
    J["standings"] = std::move(Top);
    Print(O, J.dump(2) + "\n");
    return;
  }
  // The name is cut while it is in code page 437, one byte a character, so the cut cannot split a
  // character of the converted text.
  const std::string Who = NameText(Unquoted(P.Entries.Name(E).substr(0, StandingNameMax)));
  std::string Out;
  if (!A.Found) {
    Out = A.TimedOut ? Who + ": no outcome with it first was found within the budget; undecided.\n"
                     : Who + " finishes first in no outcome.\n";
    Print(O, Out);
    return;
  }
  Out = Who + (A.Alone ? " finishes first alone" : " finishes first, shared at best,") + " if these teams win:\n";
  const std::vector<int>& Open = P.T.Open;
  // Each round's winners on lines of at most 80 columns, continued under the first team.
  auto Columns = [](const std::string& Utf8) {
    // Counts each byte except UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte letter
    // such as é takes one column.
    return static_cast<std::size_t>(std::count_if(Utf8.begin(), Utf8.end(), [](char B) { return (B & 0xC0) != 0x80; }));
  };
  std::size_t Used = 0;
  for (std::size_t I = 0; I < Open.size(); ++I) {
    const int Round = RoundOfGame(Open[I]);
    // Comparing with the neighbours is enough to find where a round begins and ends, because Open
    // is in game order.
    const bool First = I == 0 || RoundOfGame(Open[I - 1]) != Round;
    const bool Last = I + 1 == Open.size() || RoundOfGame(Open[I + 1]) != Round;
    const std::string Team = " " + TeamText(P.T, A.Winners[Open[I]]) + (Last ? "" : ",");
    // The label "  Round 2:" is 10 columns wide, the same as the indent of a continued line. A
    // team's text includes its leading space and its comma: at column 70 one of 10 columns still
    // fits, one of 11 starts a new line.
    if (First) {
      Out += "  Round " + Num(Round) + ":";
      Used = 10;
    } else if (Used + Columns(Team) > 80) {
      Out += "\n" + std::string(10, ' ');
      Used = 10;
    }
    Out += Team;
    Used += Columns(Team);
    if (Last) Out += "\n";
  }
  Out += "\nRank  Name                              Total\n";
  bool Listed = false;
  for (std::size_t I = 0; I < Order.size() && (I < Shown || !Listed); ++I) {
    const std::uint32_t X = Order[I];
    if (I >= Shown && X != E) continue;
    Listed = Listed || X == E;
    std::string Name(Unquoted(P.Entries.Name(X).substr(0, StandingNameMax)));
    // Measured before NameText, as the converted name can have more bytes than columns and would
    // be padded too little.
    const std::size_t Width = Name.size();
    // Rank and total are aligned right in 4 and 7 columns. The min keeps the unsigned subtraction
    // from wrapping when a number is wider than its column.
    Out += std::string(4 - std::min<std::size_t>(4, Num(RankOf(X)).size()), ' ') + Num(RankOf(X)) + "  " + NameText(Name) +
           std::string(32 - Width, ' ') + " " + std::string(7 - std::min<std::size_t>(7, Num(Final[X]).size()), ' ') +
           Num(Final[X]) + "\n";
  }
  Print(O, Out);
}

// The page to share, with the chances found as chances finds them.
void RunPage(const OutlookOptions& O) {
  Pool P = ReadPool(O, NamesFor(O));
  OutlookOptions Page = O;
  // The option may have been left at text, so the writer gets a copy that says html.
  Page.Format = "html";
  const OutlookResult R = Chances(O, P, {});
  PrintSharable(Page, P, R);
  NoteUndecided(O, R);
}

// The entry page tells its own failures on standard error.
void RunEntryPageCommand(const OutlookOptions& O) {
  // The directory is empty because RunOutlook has already entered the one named by -C. The empty
  // text passes the exit code on without printing a second message.
  if (int Code = RunEntryPage("", O.OutputFile)) throw OutlookFailure{Code, ""};
}

}  // namespace

// The one table behind the help text, the check of the command's name and the call of its handler.
// A name may include its argument for the help, as in "path NAME"; lookups compare only the word
// before the space.
const std::vector<OutlookCommandEntry>& OutlookCommands() {
  static const std::vector<OutlookCommandEntry> Commands = {
      {"status", "points, max possible and who can still finish first", RunStatus},
      {"chances", "how often each entry wins, ties and shares first", RunChancesOrGames},
      {"page", "writes the page to share: standings, bracket, chances, picks", RunPage},
      {"path NAME", "one outcome in which NAME finishes first", RunPath},
      {"games", "each next game: every entry's share if either team wins", RunChancesOrGames},
      {"merge FILE...", "adds up the files of --shard runs", RunMerge},
      {"entry-page", "writes (-o) the page on which players pick a bracket", RunEntryPageCommand},
  };
  return Commands;
}

// Fills the options and checks how they combine, but opens no file. When Exit comes back true,
// help or the version was printed and the options are not complete, so the caller must stop there.
OutlookOptions ParseOutlookOptions(int Argc, char** Argv, bool& Exit) {
  // The long options start at 256, beyond any character, so they cannot be confused with 'C', 'o'
  // or the ':' that reports a missing value.
  enum { Exact = 256, Sample, Seed, Budget, Ratings, Assume, FinalTotal, Format, Threads, Shard, Top, Title, Brackets, Help, Ver };
  static const option Long[] = {{"exact", no_argument, nullptr, Exact},
                                {"sample", required_argument, nullptr, Sample},
                                {"seed", required_argument, nullptr, Seed},
                                {"budget", required_argument, nullptr, Budget},
                                {"ratings", required_argument, nullptr, Ratings},
                                {"assume", required_argument, nullptr, Assume},
                                {"final-total", required_argument, nullptr, FinalTotal},
                                {"format", required_argument, nullptr, Format},
                                {"threads", required_argument, nullptr, Threads},
                                {"shard", required_argument, nullptr, Shard},
                                {"top", required_argument, nullptr, Top},
                                {"title", required_argument, nullptr, Title},
                                {"brackets", no_argument, nullptr, Brackets},
                                {"help", no_argument, nullptr, Help},
                                {"version", no_argument, nullptr, Ver},
                                {nullptr, 0, nullptr, 0}};
  OutlookOptions O;
  Exit = false;
  // Silences getopt's own messages, as this function words them itself. The ':' at the head of the
  // short options makes a missing value distinct from an unknown option.
  opterr = 0;
  optind = 1;
  for (int C; (C = getopt_long(Argc, Argv, ":C:o:", Long, nullptr)) != -1;) {
    const std::string Arg = optarg ? optarg : "";
    switch (C) {
      case 'C': O.Directory = Arg; break;
      case 'o': O.OutputFile = Arg; break;
      case Exact: O.Exact = true; break;
      case Sample: O.Samples = WholeNumber("--sample", Arg, 1); break;
      case Seed: O.Seed = WholeNumber("--seed", Arg, 0); break;
      case Budget: {
        char* End = nullptr;
        O.Budget = std::strtod(Arg.c_str(), &End);
        // strtod also accepts "nan" and "inf". The negated comparison refuses the first, since a
        // NaN is not above 0, and isfinite the second; *End catches trailing text as in "10s".
        if (Arg.empty() || *End || !(O.Budget > 0) || !std::isfinite(O.Budget))
          throw Usage("--budget needs a number of seconds above 0, not \"" + Arg + "\"");
        break;
      }
      case Ratings: O.RatingsFile = Arg; break;
      case Assume: O.Assume.push_back(Arg); break;
      case FinalTotal: {
        // The sign is taken off first because WholeNumber accepts digits alone. "-5" is read as 5
        // and negated, while "--5" leaves "-5" and is refused.
        const bool Minus = !Arg.empty() && Arg[0] == '-';
        const std::int64_t V = static_cast<std::int64_t>(WholeNumber("--final-total", Minus ? Arg.substr(1) : Arg, 0));
        O.FinalTotal = Minus ? -V : V;
        break;
      }
      case Format:
        if (Arg != "text" && Arg != "json" && Arg != "csv" && Arg != "html")
          throw Usage("--format is text, json, csv or html, not \"" + Arg + "\"");
        O.Format = Arg;
        break;
      // A larger number is cut to 1024 without a message. 0 is refused because inside the program
      // it means every core.
      case Threads: O.Threads = static_cast<unsigned>(std::min<std::uint64_t>(WholeNumber("--threads", Arg, 1), 1024)); break;
      case Shard: {
        const std::size_t Slash = Arg.find('/');
        if (Slash == std::string::npos) throw Usage("--shard is K/N, not \"" + Arg + "\"");
        const std::uint64_t K = WholeNumber("--shard", Arg.substr(0, Slash), 1);
        // Everything after the first slash must be digits, so "3/12" is taken and "3/12/2" is not.
        const std::uint64_t N = WholeNumber("--shard", Arg.substr(Slash + 1), 1);
        if (K > N || N > 1000000) throw Usage("--shard " + Arg + ": K must be from 1 to N");
        O.ShardIndex = static_cast<unsigned>(K);
        O.ShardCount = static_cast<unsigned>(N);
        break;
      }
      case Title: O.Title = Arg; break;
      case Brackets: O.Brackets = true; break;
      case Top: O.Top = static_cast<std::uint32_t>(std::min<std::uint64_t>(WholeNumber("--top", Arg, 1), UINT32_MAX)); break;
      case Help:
        // Returns at once, so help works without a command; options after it are not looked at.
        std::fputs(HelpText().c_str(), stdout);
        Exit = true;
        return O;
      case Ver:
        std::fputs(Version, stdout);
        Exit = true;
        return O;
      case ':': throw Usage("option " + std::string(Argv[optind - 1]) + " needs a value");
      default: throw Usage("unknown option " + std::string(Argv[optind - 1]));
    }
  }
  if (optind >= Argc) throw Usage("no command given (try --help)");
  O.Command = Argv[optind++];
  for (; optind < Argc; ++optind) O.Arguments.push_back(Argv[optind]);
  bool Known = false;
  // Compares with the part of the name before its space, or with the whole name when it has none.
  for (const auto& C : OutlookCommands()) Known = Known || O.Command == std::string(C.Name).substr(0, std::string(C.Name).find(' '));
  if (!Known) throw Usage("unknown command \"" + O.Command + "\" (try --help)");
  if (O.Command != "path" && O.Command != "merge" && !O.Arguments.empty())
    throw Usage(O.Command + " takes no argument \"" + O.Arguments[0] + "\"");
  // The combinations are judged only now, with all options read, so their order on the command
  // line does not matter.
  if (O.Exact && O.Samples) throw Usage("--exact and --sample exclude each other");
  if (O.ShardCount && O.Command != "chances" && O.Command != "games") throw Usage("--shard is for chances and games");
  if (O.ShardCount && O.Samples) throw Usage("--shard counts exactly; it excludes --sample");
  const bool Sharable = O.Format == "csv" || O.Format == "html";
  // Lets page through with csv, which the next check refuses with a message of its own.
  if (Sharable && O.Command != "status" && O.Command != "chances" && O.Command != "merge" && O.Command != "page")
    throw Usage("--format " + O.Format + " is for status, chances and merge, not " + O.Command);
  if (O.Command == "page" && O.Format != "text" && O.Format != "html") throw Usage("page writes HTML, not " + O.Format);
  if (Sharable && O.ShardCount) throw Usage("--shard writes JSON for merge, not " + O.Format);
  return O;
}

int RunOutlook(int Argc, char** Argv) {
  try {
    bool Exit = false;
    OutlookOptions O = ParseOutlookOptions(Argc, Argv, Exit);
    // Help and the version end here, before any directory is changed or file touched.
    if (Exit) return 0;
    // Files named on the command line are where the caller stands, the pool where -C says.
    char* Here = ::getcwd(nullptr, 0);
    const std::string Start = Here ? Here : ".";
    std::free(Here);
    // Must run before chdir, or a relative path would be looked up in the pool's directory. From
    // /work, "out.html" becomes "/work/out.html". An empty path stays empty, as that means
    // standard output or no ratings.
    auto FromStart = [&](std::string& Path) {
      if (!Path.empty() && Path[0] != '/') Path = Start + "/" + Path;
    };
    FromStart(O.OutputFile);
    FromStart(O.RatingsFile);
    if (O.Command == "merge")
      for (std::string& F : O.Arguments) FromStart(F);
    if (!O.Directory.empty() && ::chdir(O.Directory.c_str()) != 0)
      throw Usage("-C " + O.Directory + ": " + std::strerror(errno));
    // Done before the command so that a long count is not spent on an output that is then refused.
    // RunEntryPage judges its own path.
    if (O.Command != "entry-page") CheckOutput(O);
    for (const auto& C : OutlookCommands())
      if (O.Command == std::string(C.Name).substr(0, std::string(C.Name).find(' '))) C.Run(O);
    return 0;
  } catch (const OutlookFailure& F) {
    // Output already written comes out ahead of the message. A text left empty by the entry page
    // prints nothing.
    std::fflush(stdout);
    std::fputs(F.Text.c_str(), stderr);
    return F.Code;
  } catch (const RuntimeError& E) {
    // Faults raised as RuntimeError, not as OutlookFailure, are told with their own number but end
    // with exit code 2, as a pool file fault does.
    std::fprintf(stderr, "Runtime error %d: %s\n", E.Code, E.what());
    return 2;
  }
}
