/*
 * Checks small building blocks of the program by calling them directly: round and quote helpers,
 * the reset of a PoolState, the order of a StandingsList, letter upper-casing and parameter
 * parsing. Where a function has edge cases, a table pairs each input with its expected result, so
 * a new case is one more row. Only the parameter test needs a Rig, because its messages are read
 * back from the screen.
 */
#include <algorithm>
#include <climits>

#include "helpers.h"

TEST(PoolState, GamesInRound) {
  // Both ends lie outside rounds 0 to 6 and differ: -1 counts as the full field of 64, while 7 has
  // no games, so a loop over its games does nothing.
  const std::pair<int, int> Cases[] = {{-1, 64}, {0, 64}, {1, 32}, {2, 16}, {3, 8}, {4, 4}, {5, 2}, {6, 1}, {7, 0}};
  for (auto [Round, Games] : Cases) EXPECT_EQ(GamesInRound(Round), Games) << Round;
}

TEST(PoolState, StripQuotes) {
  // At most one quote goes from each end, so three quotes leave one, and a lone quote is not
  // removed twice. A blank outside the quotes shields them.
  const std::pair<const char*, const char*> Cases[] = {
      {"\"Name\"", "Name"}, {"\"Name", "Name"}, {"Name\"", "Name"}, {"\"", ""}, {"\"\"", ""},
      {"\"\"\"", "\""},     {"Na\"me", "Na\"me"}, {"", ""},          {" \"A\" ", " \"A\" "},
      {"\"\"A\"\"", "\"A\""}};
  for (auto [In, Out] : Cases) EXPECT_EQ(StripQuotes(In), Out) << In;
}

TEST(PoolState, Initialise) {
  PoolState P;
  P.ResultsThrough = 4;
  P.ReportOpen = true;
  P.PlayerCount = 9;
  P.Results[3][5] = "x";
  P.Running = false;
  P.Debug = true;
  InitialisePoolState(P);
  EXPECT_EQ(P.ResultsThrough, -1);
  EXPECT_FALSE(P.ReportOpen);
  EXPECT_EQ(P.PlayerCount, 0u);
  EXPECT_TRUE(P.Standings.Empty());
  EXPECT_EQ(P.Results[3][5], "");
  EXPECT_EQ(P.RoundFileNames[0], "FIELD.DAT");
  EXPECT_EQ(P.RoundFileNames[3], "ROUND3.DAT");
  EXPECT_EQ(P.RoundFileNames[6], "ROUND6.DAT");
  EXPECT_FALSE(P.Running);  // start-up owns these two
  EXPECT_TRUE(P.Debug);
}

// Highest points first, equal points in the order added, whether the scores lie close
// together (counted) or far apart (compared), negative ones and the 32-bit extremes included.
TEST(PoolState, StandingsOrder) {
  const std::vector<std::vector<std::int32_t>> Cases = {
      {},
      {7},
      {0, 0, 0},
      {3, -1, 3, 0, -1, 5, 3},
      {2064321, -2064384, 0, 2064321, -2064384, 1},
      {INT32_MAX, INT32_MIN, 0, INT32_MAX, -1, INT32_MIN},
  };
  for (const auto& Points : Cases) {
    StandingsList List;
    std::vector<std::pair<std::int32_t, std::string>> Expected;
    for (std::size_t I = 0; I < Points.size(); ++I) {
      // The name carries the insertion index, which makes ties visible: 3, -1, 3, 0, -1, 5, 3 must
      // rank as N5, N0, N2, N6, N3, N1, N4.
      List.Add("N" + std::to_string(I), Points[I]);
      Expected.emplace_back(Points[I], "N" + std::to_string(I));
    }
    List.Sort();
    std::stable_sort(Expected.begin(), Expected.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
    ASSERT_EQ(List.Size(), Expected.size());
    for (std::size_t R = 0; R < Expected.size(); ++R) {
      EXPECT_EQ(List.Ranked(R).Points, Expected[R].first) << R;
      EXPECT_EQ(List.Ranked(R).NameText(), Expected[R].second) << R;
    }
  }
}

TEST(Console, UpCaseLetter) {
  EXPECT_EQ(UpCaseLetter('a'), 'A');
  EXPECT_EQ(UpCaseLetter('z'), 'Z');
  EXPECT_EQ(UpCaseLetter('A'), 'A');
  // The brace and the backquote are the direct neighbours of z and a, so they catch a range that
  // is one too wide.
  EXPECT_EQ(UpCaseLetter('{'), '{');
  EXPECT_EQ(UpCaseLetter('`'), '`');
  EXPECT_EQ(UpCaseLetter(0xE9), 0xE9);
  EXPECT_EQ(UpCaseLetter(0), 0);
}

TEST(CommandLine, Parameters) {
  struct Case {
    std::vector<std::string> Parameters;
    bool Debug, Running;
    std::vector<std::string> Rows;
  } Cases[] = {
      {{}, false, true, {""}},
      {{"/debug"}, true, true, {"  Debug is TRUE"}},
      {{"/DEBUG2"}, true, true, {"  Debug is TRUE"}},
      {{"/DebugGING"}, true, true, {"  Debug is TRUE"}},
      {{"-DEBUG"}, false, false, {"  Invalid parameter: \"-DEBUG\""}},
      {{"DEBUG"}, false, false, {"  Invalid parameter: \"DEBUG\""}},
      {{"X/DEBUG"}, false, false, {"  Invalid parameter: \"X/DEBUG\""}},
      {{"/DEBUG", "foo"}, true, false, {"  Invalid parameter: \"foo\"", "  Debug is TRUE"}},
  };
  for (const Case& K : Cases) {
    Rig R;
    // Running starts true so that a bad parameter can be seen to clear it.
    R.P.Running = true;
    ParseCommandLine(R.P, K.Parameters);
    EXPECT_EQ(R.P.Debug, K.Debug);
    EXPECT_EQ(R.P.Running, K.Running);
    for (std::size_t I = 0; I < K.Rows.size(); ++I) EXPECT_EQ(R.Row(static_cast<int>(I) + 1), K.Rows[I]);
  }
}
