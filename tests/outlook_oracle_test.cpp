// tambrix-outlook against the brute force of outlook_oracle: one table of small pools, each
// written to a temporary directory, run through the real binary and compared field by field.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "console/cp437.h"
#include "helpers.h"
#include "outlook_oracle.h"

using json = nlohmann::json;

namespace {

using Lines = std::vector<std::string>;
using GameKey = std::pair<int, int>;

std::string OutlookBinary() {
#ifdef TAMBRIX_OUTLOOK_BINARY
  return TAMBRIX_OUTLOOK_BINARY;
#else
  return "";
#endif
}

// Until tambrix-outlook is built beside the tests there is nothing to compare.
#define SKIP_WITHOUT_OUTLOOK()                                                   \
  do {                                                                           \
    if (OutlookBinary().empty() || !fs::exists(OutlookBinary()))                 \
      GTEST_SKIP() << "tambrix-outlook is not built in this tree";               \
  } while (0)

struct Output {
  int Exit = -1;
  std::string Out, Err;
};

// The real binary with an empty standard input; both outputs are collected.
Output RunOutlook(const std::vector<std::string>& Args) {
  const std::string Binary = OutlookBinary();
  int OutPipe[2], ErrPipe[2];
  if (::pipe(OutPipe) != 0 || ::pipe(ErrPipe) != 0) return {};
  pid_t Pid = ::fork();
  if (Pid == 0) {
    int Null = ::open("/dev/null", O_RDONLY);
    ::dup2(Null, 0);
    ::dup2(OutPipe[1], 1);
    ::dup2(ErrPipe[1], 2);
    for (int Fd : {OutPipe[0], OutPipe[1], ErrPipe[0], ErrPipe[1], Null}) ::close(Fd);
    std::vector<char*> Argv{const_cast<char*>(Binary.c_str())};
    for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(Binary.c_str(), Argv.data());
    _exit(127);
  }
  ::close(OutPipe[1]);
  ::close(ErrPipe[1]);
  Output O;
  pollfd Fds[2] = {{OutPipe[0], POLLIN, 0}, {ErrPipe[0], POLLIN, 0}};
  std::string* Sinks[2] = {&O.Out, &O.Err};
  int Open = 2;
  char Buffer[65536];
  while (Open > 0) {
    if (::poll(Fds, 2, -1) < 0) break;
    for (int K = 0; K < 2; ++K) {
      if (Fds[K].fd < 0 || !(Fds[K].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t Got = ::read(Fds[K].fd, Buffer, sizeof Buffer);
      if (Got > 0) {
        Sinks[K]->append(Buffer, static_cast<std::size_t>(Got));
      } else {
        ::close(Fds[K].fd);
        Fds[K].fd = -1;
        --Open;
      }
    }
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  O.Exit = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  return O;
}

// The output of a run that must succeed and print one JSON document.
json ParseJson(const Output& O, const std::vector<std::string>& Args) {
  std::string Shown;
  for (const auto& A : Args) Shown += " " + A;
  EXPECT_EQ(O.Exit, 0) << "tambrix-outlook" << Shown << "\n" << O.Err;
  json J = json::parse(O.Out, nullptr, false);
  EXPECT_FALSE(J.is_discarded()) << "not JSON from tambrix-outlook" << Shown << ":\n" << O.Out.substr(0, 2000);
  return J.is_discarded() ? json::object() : J;
}

json RunJson(const std::vector<std::string>& Args) { return ParseJson(RunOutlook(Args), Args); }

// ---- Pools to write -------------------------------------------------------------------

// The raw lines of a pool's files; the results are played from a seed.
struct PoolFiles {
  Lines Field = TestField();
  std::array<Lines, 7> Results;  // the names as the loader keeps them, rounds 0..Rounds
  int Rounds = 0;
  Lines Weights{"1", "2", "3", "4", "5", "6"};
  std::vector<Lines> Entries;  // a name line and 63 pick lines each
  std::mt19937_64 Random;
};

PoolFiles Played(int Rounds, std::uint64_t Seed, Lines Field = TestField()) {
  PoolFiles F;
  F.Field = std::move(Field);
  F.Rounds = Rounds;
  F.Random.seed(Seed);
  for (const auto& Line : F.Field) F.Results[0].push_back(oracle::CutAndStrip(Line, 19));
  for (int R = 1; R <= Rounds; ++R)
    for (std::size_t I = 0; I < F.Results[R - 1].size() / 2; ++I)
      F.Results[R].push_back(F.Results[R - 1][2 * I + (F.Random() & 1)]);
  return F;
}

// One team renamed throughout the field and the results (the rounds stay consistent).
void Rename(PoolFiles& F, std::string Old, const std::string& New) {
  for (auto& Line : F.Field)
    if (Line == Old) Line = New;
  for (auto& Round : F.Results)
    for (auto& Team : Round)
      if (Team == Old) Team = New;
}

// A bracket of the entry's own: each game between the entry's own two teams, the recorded
// winner with probability Follow when it is one of them, else either side.
Lines RandomPicks(PoolFiles& F, double Follow) {
  Lines Picks, Before = F.Results[0];
  std::uniform_real_distribution<double> Uniform(0.0, 1.0);
  for (int R = 1; R <= 6; ++R) {
    Lines Now;
    for (std::size_t I = 0; I < Before.size() / 2; ++I) {
      const std::string &A = Before[2 * I], &B = Before[2 * I + 1];
      bool Played = R <= F.Rounds && (F.Results[R][I] == A || F.Results[R][I] == B);
      bool Follows = Uniform(F.Random) < Follow;
      Now.push_back(Played && Follows ? F.Results[R][I] : (F.Random() & 1) ? B : A);
    }
    Picks.insert(Picks.end(), Now.begin(), Now.end());
    Before = Now;
  }
  return Picks;
}

// The bracket in which the first (or the second) team wins every unplayed game.
Lines SideBracket(const PoolFiles& F, bool Second) {
  Lines Picks, Before = F.Results[0];
  for (int R = 1; R <= 6; ++R) {
    Lines Now;
    for (std::size_t I = 0; I < Before.size() / 2; ++I)
      Now.push_back(R <= F.Rounds ? F.Results[R][I] : Before[2 * I + (Second ? 1 : 0)]);
    Picks.insert(Picks.end(), Now.begin(), Now.end());
    Before = Now;
  }
  return Picks;
}

void AddEntry(PoolFiles& F, const std::string& Name, const Lines& Picks) {
  Lines E{Name};
  E.insert(E.end(), Picks.begin(), Picks.end());
  F.Entries.push_back(E);
}

void AddRandomEntries(PoolFiles& F, int Count, double Follow, const std::string& Prefix = "Player") {
  for (int K = 1; K <= Count; ++K) AddEntry(F, Prefix + " " + std::to_string(K), RandomPicks(F, Follow));
}

void WritePoolFiles(const PoolFiles& F, const fs::path& Dir) {
  fs::create_directories(Dir);
  WriteFile((Dir / "FIELD.DAT").string(), DosLines(F.Field));
  for (int R = 1; R <= F.Rounds; ++R) WriteFile((Dir / ("ROUND" + std::to_string(R) + ".DAT")).string(), DosLines(F.Results[R]));
  WriteFile((Dir / "WEIGHTS.DAT").string(), DosLines(F.Weights));
  std::string Picks;
  for (const auto& E : F.Entries) Picks += DosLines(E);
  WriteFile((Dir / "TAMBRIX.DAT").string(), Picks);
}

// --assume arguments deciding the games Close(round, index) names, the winners drawn from a
// seed; a game is decided only for a team whose own earlier games are decided too, and the
// games go round by round, so the k-th use of a team is its k-th win.
Lines AssumeList(const PoolFiles& F, std::uint64_t Seed, const std::function<bool(int, int)>& Close) {
  std::mt19937_64 Random(Seed);
  std::array<Lines, 7> Plan;
  Plan[F.Rounds] = F.Results[F.Rounds];
  Lines Out;
  for (int R = F.Rounds + 1; R <= 6; ++R) {
    Plan[R].assign(std::size_t{64} >> R, "");
    for (int I = 0; I < (64 >> R); ++I) {
      if (!Close(R, I)) continue;
      Lines Teams;
      for (int Side = 0; Side < 2; ++Side)
        if (!Plan[R - 1][2 * I + Side].empty()) Teams.push_back(Plan[R - 1][2 * I + Side]);
      if (Teams.empty()) throw std::logic_error("a decided game needs a decided team");
      Plan[R][I] = Teams[Random() % Teams.size()];
      Out.push_back(Plan[R][I]);
    }
  }
  return Out;
}

// A pool of Count entries, each a bracket of its own that follows the recorded results with
// probability Follow.
std::function<PoolFiles()> RandomPool(int Rounds, std::uint64_t Seed, int Count, double Follow,
                                      Lines Weights = {"1", "2", "3", "4", "5", "6"}) {
  return [=] {
    PoolFiles F = Played(Rounds, Seed);
    F.Weights = Weights;
    AddRandomEntries(F, Count, Follow);
    return F;
  };
}

// ---- The table ------------------------------------------------------------------------

struct PoolCase {
  PoolCase(std::string L, std::function<PoolFiles()> M) : Label(std::move(L)), Make(std::move(M)) {}
  PoolCase& WithAssume(std::function<Lines(const PoolFiles&)> A) { Assume = std::move(A); return *this; }
  PoolCase& WithRatings(std::vector<std::pair<std::string, std::string>> R) { Ratings = std::move(R); return *this; }
  PoolCase& WithFinalTotal(std::int64_t N) { FinalTotal = N; return *this; }
  PoolCase& AlsoSampled() { Sampled = true; return *this; }

  std::string Label;
  std::function<PoolFiles()> Make;
  std::function<Lines(const PoolFiles&)> Assume;             // none when empty
  std::vector<std::pair<std::string, std::string>> Ratings;  // team, rating as written
  std::optional<std::int64_t> FinalTotal;
  bool Sampled = false;  // also run by sampling
};

std::ostream& operator<<(std::ostream& Out, const PoolCase& C) { return Out << C.Label; }

const std::vector<PoolCase>& Table() {
  static const std::vector<PoolCase> Cases = [] {
    std::vector<PoolCase> T;
    T.push_back(PoolCase("AfterRound6", [] {
                   PoolFiles F = Played(6, 61);
                   AddRandomEntries(F, 9, 0.7);
                   AddEntry(F, "Perfect [150]", SideBracket(F, false));
                   return F;
                 }));
    T.push_back(PoolCase("AfterRound5", RandomPool(5, 51, 10, 0.8)));
    T.push_back(PoolCase("AfterRound4NegativeAndZeroWeights", RandomPool(4, 41, 12, 0.6, {"2", "0", "-3", "4", "-1", "-5"})));
    // Totals spread too widely to group, but not so widely that the walk over every entry
    // ranks by sorting: it counts the entries at each total.
    T.push_back(PoolCase("AfterRound3WeightsWideForTheWalk", RandomPool(3, 35, 12, 0.6, {"1", "2", "3", "3000", "6000", "9000"})));
    // Totals spread too widely to group entries by total, and far wider than the entries:
    // every entry is walked alone and ranked by sorting, and samples are scored one at a
    // time rather than in batches of 16-bit totals.
    T.push_back(PoolCase("AfterRound3WeightsTooWideToGroup", RandomPool(3, 33, 12, 0.6, {"1", "2", "3", "30000", "-30000", "32000"}))
                    .AlsoSampled());
    // Recorded points far wider apart than there are entries: their ranks come from the
    // points sorted, not counted at each total.
    T.push_back(PoolCase("AfterRound5PointsTooWideToCountRanks", RandomPool(5, 53, 10, 0.7, {"1", "2", "3", "30000", "-30000", "32000"})));
    // Totals of 1,500 and more points apart from the first rounds, and past 32,767 at the
    // most, yet within 32,767 of the lowest: the status sweep holds them in 16 bits, less
    // the lowest total.
    T.push_back(PoolCase("AfterRound4TotalsNearThe16BitLimit", RandomPool(4, 44, 12, 0.6, {"25", "25", "25", "25", "8000", "16000"})));
    T.push_back(PoolCase("AfterRound3", RandomPool(3, 31, 20, 0.75)).AlsoSampled());
    // Totals past 255 apart: samples are scored in 16 bits rather than 8.
    T.push_back(PoolCase("AfterRound3WeightsPast255", RandomPool(3, 34, 16, 0.7, {"1", "2", "3", "40", "90", "150"})).AlsoSampled());
    // Blank lines between the weights and text after them are passed over by the reader.
    T.push_back(PoolCase("AfterRound3NegativeWeightsInEveryOpenRound",
                         RandomPool(3, 32, 10, 0.7, {" 1", "", "2 points", "3", "-4", "\t-5", "-6"}))
                    .AlsoSampled());
    T.push_back(PoolCase("AfterRound2", [] {
                   PoolFiles F = Played(2, 21);
                   AddRandomEntries(F, 7, 0.8);
                   AddEntry(F, "Best case", SideBracket(F, true));
                   return F;
                 }).AlsoSampled());
    // Nine games or more left, each entry a class of its own: the last nine are walked by
    // class, and some of them take points away.
    T.push_back(PoolCase("AfterRound2NegativeWeights", RandomPool(2, 23, 12, 0.7, {"1", "2", "-3", "4", "-5", "6"})));
    T.push_back(PoolCase("AfterRound1WithAssumedWins", RandomPool(1, 11, 8, 0.8)).WithAssume([](const PoolFiles& F) {
                   return AssumeList(F, 12, [](int R, int I) { return (R == 2 && I < 14) || (R == 3 && I < 3); });
                 }).AlsoSampled());
    T.push_back(PoolCase("BeforeRound1WithAssumedWins", RandomPool(0, 1, 8, 0.0)).WithAssume([](const PoolFiles& F) {
                   // Round 1 games 1 and 6 stay open while the round-2 games above them are decided.
                   return AssumeList(F, 2, [](int R, int I) {
                     return (R == 1 && I != 0 && I != 5) || R == 2 || (R == 3 && I < 4);
                   });
                 }));
    T.push_back(PoolCase("TwoTeamsWithTheSameName", [] {
                   PoolFiles F = Played(3, 33);
                   // Two pairs of teams still in it share a name; one pair meets in round 4.
                   Rename(F, F.Results[3][0], "Twin");
                   Rename(F, F.Results[3][1], "Twin");
                   Rename(F, F.Results[3][2], "Double");
                   Rename(F, F.Results[3][6], "Double");
                   AddRandomEntries(F, 12, 0.7);
                   return F;
                 }).AlsoSampled());
    T.push_back(PoolCase("QuotedWrongCaseAndLongPicks", [] {
                   Lines Field = TestField();
                   Field[2] = "\"Team 03\"";                   // quotes stripped on loading
                   Field[4] = "Team 05 of the North Coast";  // cut to 19
                   PoolFiles F = Played(4, 42, Field);
                   AddRandomEntries(F, 10, 0.8);
                   for (std::size_t K = 0; K < F.Entries.size(); ++K)
                     for (std::size_t L = 1; L < 64; ++L) {
                       std::string& Pick = F.Entries[K][L];
                       switch ((K * 7 + L) % 9) {
                         case 0: Pick = "\"" + Pick + "\""; break;  // scores
                         case 1: Pick = "\"" + Pick; break;         // scores
                         case 2:                                    // differs in case: never scores
                           for (char& C : Pick) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
                           break;
                         case 3: Pick += "      and more text"; break;  // scores only for a 19-character name
                         case 4: Pick = " " + Pick; break;              // a leading blank: never scores
                         default: break;
                       }
                     }
                   return F;
                 }));
    T.push_back(PoolCase("AllEntriesEqual", [] {
                   PoolFiles F = Played(3, 34);
                   Lines Picks = RandomPicks(F, 0.5);
                   for (int K = 1; K <= 5; ++K) AddEntry(F, "Same " + std::to_string(K), Picks);
                   return F;
                 }));
    T.push_back(PoolCase("OneEntry", RandomPool(3, 35, 1, 0.5)));
    T.push_back(PoolCase("AllWeightsZero", RandomPool(4, 43, 4, 0.5, {"0", "0", "0", "0", "0", "0"})));
    T.push_back(PoolCase("MoreThan255Entries", RandomPool(4, 44, 300, 0.7)));
    T.push_back(PoolCase("ThousandsOfEntries", RandomPool(3, 36, 3000, 0.7)));
    T.push_back(PoolCase("NamesQuotedLongAndInCodePage437", [] {
                   PoolFiles F = Played(4, 45);
                   AddEntry(F, "\"Quoted Name\"", RandomPicks(F, 0.8));
                   AddEntry(F, "A name line much longer than thirty-two characters", RandomPicks(F, 0.8));
                   AddEntry(F, "Jos\x82 M\x81ller \x9b", RandomPicks(F, 0.8));  // é, ü, ¢
                   AddEntry(F, "\"", RandomPicks(F, 0.8));
                   AddEntry(F, "", RandomPicks(F, 0.8));
                   AddRandomEntries(F, 4, 0.8);
                   return F;
                 }));
    // Three teams in four rated, from 1300 to 1800, some with a fraction; the rest 1500.
    std::vector<std::pair<std::string, std::string>> Ratings;
    const Lines Teams = TestField();
    for (int K = 0; K < 64; ++K)
      if (K % 4 != 3) Ratings.push_back({Teams[K], std::to_string(1300 + K * 37 % 500) + (K % 3 ? ".5" : "")});
    T.push_back(PoolCase("AfterRound3WithRatings", RandomPool(3, 37, 10, 0.75)).WithRatings(Ratings).AlsoSampled());
    T.push_back(PoolCase("AfterRound2WithRatingsAndAssumedWins", RandomPool(2, 22, 8, 0.75))
                     .WithAssume([](const PoolFiles& F) {
                       return AssumeList(F, 23, [](int R, int I) { return R == 3 && I % 2 == 0; });
                     })
                     .WithRatings(Ratings)
                     .AlsoSampled());
    auto Tiebreak = [] {
      PoolFiles F = Played(6, 62);
      Lines Perfect = SideBracket(F, false);
      AddEntry(F, "Ann [140]", Perfect);
      AddEntry(F, "Ben [3] [131]", Perfect);  // the last bracketed number counts
      AddEntry(F, "Cy", Perfect);             // no guess: loses the split
      AddEntry(F, "Dee [129]", Perfect);
      AddEntry(F, "A name line longer than thirty-two [137]", Perfect);
      Lines Worse = Perfect;
      Worse[62] = "Nobody";
      AddEntry(F, "Exact but lower [133]", Worse);
      AddRandomEntries(F, 3, 0.5);
      return F;
    };
    // 133: Ben (131) is 2 away, Dee (129) and the long name (137) 4, Ann (140) 7.
    T.push_back(PoolCase("FinalTotalAfterRound6", Tiebreak).WithFinalTotal(133));
    // 130: Ben (131) and Dee (129) are both 1 away and share the split.
    T.push_back(PoolCase("FinalTotalSharedSplit", Tiebreak).WithFinalTotal(130));
    // 138: the long name's guess (137), past the 32 characters of the standings name.
    T.push_back(PoolCase("FinalTotalGuessPastTheStandingsName", Tiebreak).WithFinalTotal(138));
    return T;
  }();
  return Cases;
}

// ---- Comparisons ----------------------------------------------------------------------

constexpr double Exactly = 1e-12;

std::string Utf8(const std::string& Cp437) { return Cp437ToUtf8(Cp437); }

void ExpectPoolHeader(const json& J, const oracle::Pool& P, const oracle::Facts& F) {
  const json& H = J.at("pool");
  EXPECT_EQ(H.at("round").get<int>(), F.Round);
  EXPECT_EQ(H.at("games_left").get<int>(), F.GamesLeft);
  EXPECT_EQ(H.at("entries").get<std::size_t>(), P.Entries.size());
  ASSERT_EQ(H.at("weights").size(), 6u);
  for (int R = 1; R <= 6; ++R) EXPECT_EQ(H.at("weights")[R - 1].get<std::int64_t>(), P.Weights[R]) << "round " << R;
}

// Check(E, Row, Facts) for every entry's row of J, in file order, each under the entry's
// name; a row count other than the pool's entries is a failure and checks nothing more.
template <class Checks>
void ForEachEntry(const json& J, const oracle::Pool& P, const oracle::Facts& F, Checks Check) {
  const json& Rows = J.at("entries");
  ASSERT_EQ(Rows.size(), P.Entries.size());
  for (std::size_t E = 0; E < Rows.size(); ++E) {
    SCOPED_TRACE("entry " + std::to_string(E + 1) + " " + P.Entries[E].Name);
    Check(E, Rows[E], F.Entries[E]);
  }
}

// The fields that status and chances print alike, for every entry in file order.
void ExpectStandings(const json& J, const oracle::Pool& P, const oracle::Facts& F) {
  ForEachEntry(J, P, F, [&](std::size_t E, const json& Row, const oracle::EntryFacts& X) {
    EXPECT_EQ(Row.at("index").get<std::size_t>(), E + 1);
    EXPECT_EQ(Row.at("name").get<std::string>(), Utf8(P.Entries[E].Line));
    EXPECT_EQ(Row.at("points").get<std::int64_t>(), X.Points);
    EXPECT_EQ(Row.at("rank").get<int>(), X.Rank);
    EXPECT_EQ(Row.at("max_possible").get<std::int64_t>(), X.MaxPossible);
    EXPECT_EQ(Row.at("status").get<std::string>(), X.Status);
  });
}

void ExpectExactChances(const json& J, const oracle::Pool& P, const oracle::Facts& F, bool Finishes) {
  EXPECT_EQ(J.at("method").get<std::string>(), "exact");
  EXPECT_EQ(J.at("outcomes").get<std::uint64_t>(), F.Outcomes);
  ForEachEntry(J, P, F, [&](std::size_t, const json& Row, const oracle::EntryFacts& X) {
    EXPECT_NEAR(Row.at("wins").get<double>(), X.Wins, Exactly);
    EXPECT_NEAR(Row.at("ties").get<double>(), X.Ties, Exactly);
    EXPECT_NEAR(Row.at("share").get<double>(), X.Share, Exactly);
    if (!Finishes) return;
    EXPECT_EQ(Row.at("best_finish").get<int>(), X.BestFinish);
    EXPECT_EQ(Row.at("worst_finish").get<int>(), X.WorstFinish);
  });
}

// Every game listed is an open game whose teams are settled, with each entry's share under
// either winner; every open game of the next round is listed.
void ExpectGames(const json& J, const oracle::Pool& P, const oracle::Facts& F) {
  std::map<GameKey, const oracle::GameFacts*> Known;
  for (const auto& G : F.Games) Known[{G.Round, G.Game}] = &G;
  std::set<GameKey> Listed;
  for (const json& Game : J.at("games")) {
    GameKey Key{Game.at("round").get<int>(), Game.at("game").get<int>()};
    SCOPED_TRACE("round " + std::to_string(Key.first) + " game " + std::to_string(Key.second));
    auto It = Known.find(Key);
    ASSERT_NE(It, Known.end()) << "not an open game with both teams known";
    EXPECT_TRUE(Listed.insert(Key).second) << "listed twice";
    const oracle::GameFacts& G = *It->second;
    EXPECT_EQ(Game.at("first").get<std::string>(), Utf8(G.First));
    EXPECT_EQ(Game.at("second").get<std::string>(), Utf8(G.Second));
    const json& Rows = Game.at("entries");
    ASSERT_EQ(Rows.size(), P.Entries.size());
    std::set<std::size_t> Seen;
    for (const json& Row : Rows) {
      std::size_t Index = Row.at("index").get<std::size_t>();
      ASSERT_GE(Index, 1u);
      ASSERT_LE(Index, P.Entries.size());
      EXPECT_TRUE(Seen.insert(Index).second);
      EXPECT_NEAR(Row.at("if_first").get<double>(), G.IfFirst[Index - 1], Exactly) << "entry " << Index;
      EXPECT_NEAR(Row.at("if_second").get<double>(), G.IfSecond[Index - 1], Exactly) << "entry " << Index;
    }
  }
  for (const auto& G : F.Games) {
    if (G.NextRound) {
      EXPECT_TRUE(Listed.count({G.Round, G.Game})) << "round " << G.Round << " game " << G.Game << " missing";
    }
  }
}

// The winners a path names: an array of objects that carry round, game and winner.
const json* FindWinners(const json& J) {
  if (J.is_array() && !J.empty() && std::all_of(J.begin(), J.end(), [](const json& W) {
        return W.is_object() && W.contains("round") && W.contains("game") && W.contains("winner");
      }))
    return &J;
  if (J.is_array() || J.is_object())
    for (const json& V : J)
      if (const json* W = FindWinners(V)) return W;
  return nullptr;
}

// The outcome a path describes, each winner checked against the two teams that meet; an
// assumed game may be left out of it.
std::optional<std::array<Lines, 7>> PathOutcome(const json& Winners, const oracle::Pool& P,
                                                const std::map<GameKey, std::string>& Assumed) {
  std::map<GameKey, std::string> Named;
  for (const json& W : Winners) Named[{W.at("round").get<int>(), W.at("game").get<int>() - 1}] = W.at("winner").get<std::string>();
  std::array<Lines, 7> Slots = P.Results;
  for (int R = P.ResultsThrough + 1; R <= 6; ++R)
    for (int I = 0; I < (64 >> R); ++I) {
      auto A = Assumed.find({R, I});
      auto N = Named.find({R, I});
      const std::string &First = Slots[R - 1][2 * I], &Second = Slots[R - 1][2 * I + 1];
      if (A != Assumed.end()) {
        Slots[R][I] = A->second;
        if (N != Named.end()) {
          EXPECT_EQ(N->second, Utf8(A->second)) << "assumed game " << R << "/" << I + 1;
        }
      } else if (N == Named.end()) {
        ADD_FAILURE() << "the path leaves round " << R << " game " << I + 1 << " open";
        return std::nullopt;
      } else if (N->second == Utf8(First) || N->second == Utf8(Second)) {
        Slots[R][I] = N->second == Utf8(First) ? First : Second;
      } else {
        ADD_FAILURE() << "round " << R << " game " << I + 1 << " is " << First << " against " << Second
                      << ", not won by " << N->second;
        return std::nullopt;
      }
    }
  return Slots;
}

// `path NAME` for one entry: a witness for an entry that can finish first, re-scored here to
// first place (alone for an alive entry), and none for an entry that is out.
void ExpectPath(const std::vector<std::string>& Args, const oracle::Pool& P, const oracle::Options& O,
                std::size_t E, const std::string& Status) {
  SCOPED_TRACE("path of " + P.Entries[E].Line + " (" + Status + ")");
  json J = RunJson(Args);
  const int GamesLeft = static_cast<int>(63 - (64 - (64 >> P.ResultsThrough)) - O.Assume.size());
  const json* Winners = FindWinners(J);
  if (Status == "out") {
    EXPECT_TRUE(Winners == nullptr) << "a path for an entry that cannot finish first";
    return;
  }
  if (GamesLeft == 0) return;  // nothing to choose: the path is the recorded bracket
  ASSERT_TRUE(Winners != nullptr) << "no path for an entry that can finish first:\n" << J.dump(1).substr(0, 2000);
  auto Slots = PathOutcome(*Winners, P, oracle::AssumedWinners(P, O));
  ASSERT_TRUE(Slots);
  std::vector<std::int64_t> Totals = oracle::ScoreOutcome(P, *Slots);
  std::int64_t Mine = Totals[E];
  int Above = 0, Level = 0;
  for (std::size_t K = 0; K < Totals.size(); ++K) {
    Above += Totals[K] > Mine;
    Level += K != E && Totals[K] == Mine;
  }
  EXPECT_EQ(Above, 0) << "the witness does not put the entry first";
  if (Status == "alive") {
    EXPECT_EQ(Level, 0) << "an alive entry's witness must put it first alone";
  }
}

// ---- The fixture ----------------------------------------------------------------------

class OutlookPool : public ::testing::TestWithParam<PoolCase> {
 protected:
  void SetUp() override {
    std::string Pattern = (fs::temp_directory_path() / "tambrix-outlook-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    Root = Pattern;
    Dir = Root / "pool";
    const PoolCase& C = GetParam();
    Files = C.Make();
    WritePoolFiles(Files, Dir);
    Pool = oracle::LoadPool(Dir.string());
    if (C.Assume) Options.Assume = C.Assume(Files);
    if (!C.Ratings.empty()) {
      std::string Text;
      for (const auto& [Team, Rating] : C.Ratings) {
        Text += Team + "\t" + Rating + "\n";
        Options.Ratings[Team] = std::stod(Rating);
      }
      Options.UseRatings = true;
      WriteFile((Root / "ratings.txt").string(), Text);
    }
    Options.FinalTotal = C.FinalTotal;
    Facts = oracle::Enumerate(Pool, Options);
  }
  void TearDown() override {
    std::error_code Ignored;
    fs::remove_all(Root, Ignored);
  }

  // The command line of one run: the pool, the subcommand, JSON, and the case's options.
  std::vector<std::string> Args(const std::vector<std::string>& Command, int Threads = 2) const {
    std::vector<std::string> A{"-C", Dir.string()};
    A.insert(A.end(), Command.begin(), Command.end());
    for (const char* Extra : {"--format", "json", "--threads"}) A.push_back(Extra);
    A.push_back(std::to_string(Threads));
    for (const auto& Team : Options.Assume) {
      A.push_back("--assume");
      A.push_back(Team);
    }
    if (Options.UseRatings) {
      A.push_back("--ratings");
      A.push_back((Root / "ratings.txt").string());
    }
    if (Options.FinalTotal) {
      A.push_back("--final-total");
      A.push_back(std::to_string(*Options.FinalTotal));
    }
    return A;
  }
  // Under --final-total the split changes who is first, not the ranks by points, so the
  // finishes are left out there.
  bool Finishes() const { return !Options.FinalTotal; }

  fs::path Root, Dir;
  PoolFiles Files;
  oracle::Pool Pool;
  oracle::Options Options;
  oracle::Facts Facts;
};

class OutlookSampled : public OutlookPool {};

// The oracle itself, with no outlook binary: its points are option P's, its highest totals
// agree with the search over the bracket tree, and the shares of first place add up to one.
TEST_P(OutlookPool, OracleScoresAsOptionPAndAgreesWithItself) {
  fs::path Old = fs::current_path();
  fs::current_path(Dir);
  std::string Destination = (Root / "P.TXT").string();
  { ProgramRun Run("p" + Destination + "\rk\x1b"); }
  fs::current_path(Old);
  std::vector<std::string> Report;
  std::stringstream S(ReadFile(Destination));
  for (std::string Line; std::getline(S, Line);)
    if (Line.rfind("After round ", 0) == 0) Report.push_back(Line.substr(0, Line.size() - (Line.back() == '\r')));
  std::vector<std::size_t> Order(Pool.Entries.size());
  for (std::size_t E = 0; E < Order.size(); ++E) Order[E] = E;
  std::stable_sort(Order.begin(), Order.end(),
                   [&](std::size_t A, std::size_t B) { return Facts.Entries[A].Points > Facts.Entries[B].Points; });
  ASSERT_EQ(Report.size(), Order.size());
  for (std::size_t K = 0; K < Order.size(); ++K)
    EXPECT_EQ(Report[K], "After round " + std::to_string(Pool.ResultsThrough) + " with " +
                             std::to_string(Facts.Entries[Order[K]].Points) + " points:  " + Pool.Entries[Order[K]].Name);

  std::vector<std::int64_t> Tree = oracle::MaxPossibleByTree(Pool, Options);
  double Shares = 0;
  for (std::size_t E = 0; E < Pool.Entries.size(); ++E) {
    EXPECT_EQ(Tree[E], Facts.Entries[E].MaxPossible) << "entry " << E + 1;
    EXPECT_LE(Facts.Entries[E].Wins + Facts.Entries[E].Ties, 1.0 + 1e-12);
    EXPECT_EQ(Facts.Entries[E].Status == "out", Facts.Entries[E].Share == 0.0);
    Shares += Facts.Entries[E].Share;
  }
  EXPECT_NEAR(Shares, 1.0, 1e-9);
}

TEST_P(OutlookPool, StatusMatchesTheOracle) {
  SKIP_WITHOUT_OUTLOOK();
  json J = RunJson(Args({"status"}));
  ExpectPoolHeader(J, Pool, Facts);
  ExpectStandings(J, Pool, Facts);
}

TEST_P(OutlookPool, ExactChancesMatchTheOracleWhateverTheThreads) {
  SKIP_WITHOUT_OUTLOOK();
  Output Four = RunOutlook(Args({"chances", "--exact"}, 4));
  json J = ParseJson(Four, Args({"chances", "--exact"}, 4));
  ExpectPoolHeader(J, Pool, Facts);
  ExpectStandings(J, Pool, Facts);
  ExpectExactChances(J, Pool, Facts, Finishes());
  EXPECT_EQ(RunOutlook(Args({"chances", "--exact"}, 1)).Out, Four.Out) << "one thread and four differ";
}

TEST_P(OutlookPool, GamesMatchTheOracle) {
  SKIP_WITHOUT_OUTLOOK();
  json J = RunJson(Args({"games", "--exact"}));
  ExpectPoolHeader(J, Pool, Facts);
  ExpectGames(J, Pool, Facts);
}

TEST_P(OutlookPool, PathWitnessesPutTheEntryFirst) {
  SKIP_WITHOUT_OUTLOOK();
  // A few entries of each status whose name line names them alone.
  std::map<std::string, int> Count, Taken;
  for (const auto& E : Pool.Entries) ++Count[E.Line];
  for (std::size_t E = 0; E < Pool.Entries.size(); ++E) {
    const std::string& Line = Pool.Entries[E].Line;
    bool Plain = !Line.empty() && std::all_of(Line.begin(), Line.end(), [](char C) { return C >= 32 && C < 127; });
    if (!Plain || Count[Line] != 1 || Taken[Facts.Entries[E].Status]++ >= 3) continue;
    ExpectPath(Args({"path", Line}), Pool, Options, E, Facts.Entries[E].Status);
  }
}

// Sampled fractions within four standard deviations of the exact ones (the seed is fixed, so
// a run that passes always passes), points, status and max possible exact, and the same seed
// giving the same output on one thread and on four.
TEST_P(OutlookSampled, SamplesAgreeWithTheExactFractions) {
  SKIP_WITHOUT_OUTLOOK();
  const std::uint64_t Samples = 20000;
  const std::vector<std::string> Command{"chances", "--sample", std::to_string(Samples), "--seed", "11"};
  json J = RunJson(Args(Command));
  ExpectPoolHeader(J, Pool, Facts);
  ExpectStandings(J, Pool, Facts);
  EXPECT_EQ(J.at("method").get<std::string>(), "sample");
  EXPECT_EQ(J.at("samples").get<std::uint64_t>(), Samples);
  EXPECT_EQ(J.at("seed").get<std::uint64_t>(), 11u);
  ASSERT_EQ(J.at("entries").size(), Pool.Entries.size());
  const double N = static_cast<double>(Samples);
  ForEachEntry(J, Pool, Facts, [&](std::size_t, const json& Row, const oracle::EntryFacts& X) {
    auto Within = [&](const char* Field, double Exact, double Variance) {
      double Got = Row.at(Field).get<double>();
      EXPECT_NEAR(Got, Exact, 4 * std::sqrt(std::max(Variance, 0.0) / N) + 1e-12) << Field;
    };
    Within("wins", X.Wins, X.Wins * (1 - X.Wins));
    Within("ties", X.Ties, X.Ties * (1 - X.Ties));
    Within("share", X.Share, X.ShareSquared - X.Share * X.Share);
    // A sample sees a subset of the outcomes: its finishes lie within the exact ones.
    EXPECT_GE(Row.at("best_finish").get<int>(), X.BestFinish);
    EXPECT_LE(Row.at("best_finish").get<int>(), Row.at("worst_finish").get<int>());
    EXPECT_LE(Row.at("worst_finish").get<int>(), X.WorstFinish);
    for (const char* Field : {"wins", "share"}) {
      const json& Interval = Row.at("ci95").at(Field);
      double Got = Row.at(Field).get<double>();
      EXPECT_LE(0.0, Interval.at(0).get<double>()) << Field;
      EXPECT_LE(Interval.at(0).get<double>(), Got + 1e-12) << Field;
      EXPECT_LE(Got, Interval.at(1).get<double>() + 1e-12) << Field;
      EXPECT_LE(Interval.at(1).get<double>(), 1.0) << Field;
    }
  });
  Output One = RunOutlook(Args(Command, 1));
  Output Four = RunOutlook(Args(Command, 4));
  EXPECT_EQ(One.Exit, 0);
  EXPECT_EQ(One.Out, Four.Out) << "the same seed must give the same output on any number of threads";
}

std::string CaseName(const ::testing::TestParamInfo<PoolCase>& Info) { return Info.param.Label; }

std::vector<PoolCase> SampledCases() {
  std::vector<PoolCase> Out;
  for (const auto& C : Table())
    if (C.Sampled) Out.push_back(C);
  return Out;
}

INSTANTIATE_TEST_SUITE_P(Pools, OutlookPool, ::testing::ValuesIn(Table()), CaseName);
INSTANTIATE_TEST_SUITE_P(Pools, OutlookSampled, ::testing::ValuesIn(SampledCases()), CaseName);

// ---- All 63 (or 31) games open: what can be known without enumerating -----------------

// Entries built so that their status follows from the bracket: Alpha and its twin pick the
// first team of every unplayed game, Gamma the second, Epsilon as Gamma but with no
// champion, Delta nobody at all; with positive weights every game of the next round is
// picked by Alpha or by Gamma, so one of them always scores and Delta is first nowhere.
class OutlookFullBracket : public PoolDir, public ::testing::WithParamInterface<int> {};

TEST_P(OutlookFullBracket, StatusIsDecidedAndWitnessesHold) {
  SKIP_WITHOUT_OUTLOOK();
  PoolFiles F = Played(GetParam(), 70 + static_cast<std::uint64_t>(GetParam()));
  const Lines First = SideBracket(F, false), Second = SideBracket(F, true);
  Lines NoChampion = Second;
  NoChampion[62] = "Nobody";
  AddEntry(F, "Alpha", First);
  AddEntry(F, "Alpha twin", First);
  AddEntry(F, "Gamma", Second);
  AddEntry(F, "Delta", Lines(63, "Nobody"));
  AddEntry(F, "Epsilon", NoChampion);
  AddRandomEntries(F, 20, 0.5, "Random");
  WritePoolFiles(F, Dir / "pool");
  oracle::Pool P = oracle::LoadPool((Dir / "pool").string());
  const oracle::Options None;

  // The premises, checked by scoring the outcomes they rest on.
  auto Scores = [&](const Lines& Picks) {
    std::array<Lines, 7> Slots = P.Results;
    for (int R = P.ResultsThrough + 1, At = 64 - (64 >> P.ResultsThrough); R <= 6; At += 64 >> R, ++R)
      Slots[R].assign(Picks.begin() + At, Picks.begin() + At + (64 >> R));
    return oracle::ScoreOutcome(P, Slots);
  };
  auto Top = [](const std::vector<std::int64_t>& T, std::set<std::size_t> Leaders) {
    std::int64_t Lead = T[*Leaders.begin()];
    for (std::size_t K = 0; K < T.size(); ++K)
      if (Leaders.count(K) ? T[K] != Lead : T[K] >= Lead) return false;
    return true;
  };
  Lines SecondButFinal = Second;  // the final goes to the other finalist
  SecondButFinal[62] = Second[60];
  ASSERT_TRUE(Top(Scores(First), {0, 1}));
  ASSERT_TRUE(Top(Scores(Second), {2}));
  ASSERT_TRUE(Top(Scores(SecondButFinal), {2, 4}));
  const std::map<std::string, std::string> Known = {
      {"Alpha", "tie-only"}, {"Alpha twin", "tie-only"}, {"Gamma", "alive"}, {"Delta", "out"}, {"Epsilon", "tie-only"}};

  // A budget far past what the search needs: an entry left unknown is a fault here.
  json J = RunJson({"-C", (Dir / "pool").string(), "status", "--format", "json", "--threads", "4", "--budget", "600"});
  const json& Rows = J.at("entries");
  ASSERT_EQ(Rows.size(), P.Entries.size());
  EXPECT_EQ(J.at("pool").at("games_left").get<int>(), 63 - (64 - (64 >> GetParam())));
  std::vector<oracle::EntryFacts> Now = oracle::CurrentStandings(P);
  std::vector<std::int64_t> Max = oracle::MaxPossibleByTree(P, None);
  for (std::size_t E = 0; E < Rows.size(); ++E) {
    SCOPED_TRACE(P.Entries[E].Line);
    EXPECT_EQ(Rows[E].at("points").get<std::int64_t>(), Now[E].Points);
    EXPECT_EQ(Rows[E].at("rank").get<int>(), Now[E].Rank);
    EXPECT_EQ(Rows[E].at("max_possible").get<std::int64_t>(), Max[E]);
    std::string Status = Rows[E].at("status").get<std::string>();
    EXPECT_NE(Status, "unknown");
    auto It = Known.find(P.Entries[E].Line);
    if (It != Known.end()) {
      EXPECT_EQ(Status, It->second);
    }
    if (It != Known.end() || E % 5 == 0)
      ExpectPath({"-C", (Dir / "pool").string(), "path", P.Entries[E].Line, "--format", "json", "--threads", "4"}, P,
                 None, E, Status);
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, OutlookFullBracket, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& I) { return "AfterRound" + std::to_string(I.param); });

// ---- Crowds: thousands of entries, many of one bracket -------------------------------

// A crowd: random entries, many copies of one bracket, and entries that differ from another
// only in the games already played (the same picks from here on, fewer points so far).
PoolFiles Crowd(int Rounds, std::uint64_t Seed, int Random, int Copies) {
  PoolFiles F = Played(Rounds, Seed);
  AddRandomEntries(F, Random, 0.5);
  const Lines Common = RandomPicks(F, 0.6);
  for (int K = 1; K <= Copies; ++K) AddEntry(F, "Copy " + std::to_string(K), Common);
  Lines Behind = RandomPicks(F, 0.9);
  for (int K = 1; K <= 5; ++K) {
    AddEntry(F, "Behind " + std::to_string(K), Behind);
    Behind[static_cast<std::size_t>(K)] = "Nobody";  // one more round 1 game missed
  }
  return F;
}

class OutlookCrowd : public PoolDir {};

// With a game that takes points away the search decides, not the sweep: its index of
// kinds is made a part at a time, and the hundred copies span parts.
TEST_F(OutlookCrowd, StatusOfThousandsMatchesTheOracleAfterRoundTwo) {
  SKIP_WITHOUT_OUTLOOK();
  for (const Lines& Weights : {Lines{"1", "2", "3", "4", "5", "6"}, Lines{"1", "2", "3", "-1", "5", "6"}}) {
    SCOPED_TRACE("round 4 weighs " + Weights[3]);
    PoolFiles F = Crowd(2, 81, 700, 100);
    F.Weights = Weights;
    const fs::path Pool = Dir / ("pool" + Weights[3]);
    WritePoolFiles(F, Pool);
    const oracle::Pool P = oracle::LoadPool(Pool.string());
    const oracle::Facts Facts = oracle::Enumerate(P, oracle::Options{});
    for (const char* Threads : {"1", "4"}) {
      SCOPED_TRACE(std::string("threads ") + Threads);
      json J = RunJson({"-C", Pool.string(), "status", "--format", "json", "--threads", Threads, "--budget", "600"});
      ExpectPoolHeader(J, P, Facts);
      ExpectStandings(J, P, Facts);
    }
    std::map<std::string, int> Seen;
    for (const auto& E : Facts.Entries) ++Seen[E.Status];
    EXPECT_GT(Seen["alive"], 0);
    EXPECT_GT(Seen["tie-only"], 0);
    EXPECT_GT(Seen["out"], 0);
  }
}

// Samples are scored in blocks of entries: with thousands of entries, several blocks, and
// far more samples than the 128 outcomes after round 4, every outcome is drawn, so every
// entry's sampled finishes are its exact ones, whichever block it lies in.
TEST_F(OutlookCrowd, SamplesOfThousandsFindEveryFinish) {
  SKIP_WITHOUT_OUTLOOK();
  const PoolFiles F = Crowd(4, 83, 4400, 30);
  WritePoolFiles(F, Dir / "pool");
  const oracle::Pool P = oracle::LoadPool((Dir / "pool").string());
  const oracle::Facts Facts = oracle::Enumerate(P, oracle::Options{});
  json J = RunJson({"-C", (Dir / "pool").string(), "chances", "--sample", "3000", "--seed", "5", "--threads", "3", "--format", "json"});
  ForEachEntry(J, P, Facts, [&](std::size_t, const json& Row, const oracle::EntryFacts& X) {
    EXPECT_EQ(Row.at("best_finish").get<int>(), X.BestFinish);
    EXPECT_EQ(Row.at("worst_finish").get<int>(), X.WorstFinish);
    EXPECT_EQ(Row.at("wins").get<double>() > 0, X.Wins > 0);
    EXPECT_EQ(Row.at("ties").get<double>() > 0, X.Ties > 0);
  });
}

// After round 1 (2^31 outcomes) nothing enumerates, yet every status is decided: each
// witness re-scores to first place, and an entry behind its own twin is out.
TEST_F(OutlookCrowd, StatusOfThousandsIsDecidedAfterRoundOne) {
  SKIP_WITHOUT_OUTLOOK();
  const PoolFiles F = Crowd(1, 82, 1500, 120);
  WritePoolFiles(F, Dir / "pool");
  const oracle::Pool P = oracle::LoadPool((Dir / "pool").string());
  json J = RunJson({"-C", (Dir / "pool").string(), "status", "--format", "json", "--threads", "4", "--budget", "600"});
  const json& Rows = J.at("entries");
  ASSERT_EQ(Rows.size(), P.Entries.size());
  const std::vector<std::int64_t> Max = oracle::MaxPossibleByTree(P, oracle::Options{});
  std::map<std::string, int> Seen;
  for (std::size_t E = 0; E < Rows.size(); ++E) {
    SCOPED_TRACE(P.Entries[E].Line);
    const std::string Status = Rows[E].at("status").get<std::string>();
    ++Seen[Status];
    EXPECT_EQ(Rows[E].at("max_possible").get<std::int64_t>(), Max[E]);
    const std::string& Line = P.Entries[E].Line;
    if (Line.rfind("Copy ", 0) == 0) {
      EXPECT_NE(Status, "alive") << "a bracket held by many is never first alone";
    }
    if (Line.rfind("Behind ", 0) == 0 && Line != "Behind 1") {
      EXPECT_EQ(Status, "out") << "the same picks as an entry ahead of it";
    }
    if (E % 60 == 0 || Line == "Copy 1" || Line == "Behind 1")
      ExpectPath({"-C", (Dir / "pool").string(), "path", Line, "--format", "json"}, P, oracle::Options{}, E, Status);
  }
  EXPECT_EQ(Seen["unknown"], 0);
  EXPECT_GT(Seen["alive"], 0);
  EXPECT_GT(Seen["out"], 0);
}

}  // namespace
