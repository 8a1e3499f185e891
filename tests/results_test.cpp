/*
 * Checks how LoadAllResults turns FIELD.DAT and the ROUND files into the pool's Results, and what
 * it prints when they are absent, short or contradictory. Each test writes its files before it
 * constructs a Loaded, because the constructor does the loading. A bad file clears Running, yet
 * ResultsThrough still counts its round; it stays -1 when there is no field.
 */
#include "helpers.h"
#include "tournament/tournament.h"

using Results = PoolDir;

namespace {
struct Loaded {
  Rig R;
  explicit Loaded(bool Debug = false) {
    // Set before the load, which prints its progress lines only when this is on.
    R.P.Debug = Debug;
    LoadAllResults(R.P);
  }
};
}  // namespace

TEST_F(Results, NoFieldLoadsNothingAndSaysSoOnlyInDebug) {
  Loaded Quiet;
  EXPECT_EQ(Quiet.R.P.ResultsThrough, -1);
  EXPECT_TRUE(Quiet.R.P.Running);
  EXPECT_EQ(Quiet.R.Text(), std::string(25, '\n'));
  Loaded Loud(true);
  EXPECT_EQ(Loud.R.Row(1), "  Looking for results file FIELD.DAT for the results of the 64 games in round 0");
  EXPECT_EQ(Loud.R.Row(2), "  Results for round 0 have not been entered yet");
  // A line of exactly 80 characters wraps, so the line end leaves an empty row.
  EXPECT_EQ(Loud.R.Row(3), "  Looking for results file ROUND1.DAT for the results of the 32 games in round 1");
  EXPECT_EQ(Loud.R.Row(4), "");
  // Rounds 1 and 2 take three rows each because their two-digit game counts fill 80 columns; the
  // other rounds take two, so round 6 ends on row 16.
  EXPECT_EQ(Loud.R.Row(16), "  Results for round 6 have not been entered yet");
}

TEST_F(Results, FieldAndRoundsLoadWithQuotesStrippedAndLongNamesCut) {
  auto Field = TestField();
  Field[0] = "\"Quoted\"";
  Field[1] = "A name longer than nineteen";
  Field[2] = "\"Eighteen chars abc\"";  // 20 characters: the closing quote is cut first
  // A 65th line is ignored: the load goes on to round 1.
  WriteFile("FIELD.DAT", DosLines(Field) + "extra line\r\n");
  auto Winners = FirstTeamWins(TestField(), 1)[0];
  Winners[0] = "Quoted";
  Winners[1] = "Eighteen chars abc";
  WriteFile("ROUND1.DAT", DosLines(Winners));
  Loaded L(true);
  EXPECT_TRUE(L.R.P.Running);
  EXPECT_EQ(L.R.P.ResultsThrough, 1);
  EXPECT_EQ(L.R.P.Results[0][1], "Quoted");
  EXPECT_EQ(L.R.P.Results[0][2], "A name longer than ");
  EXPECT_EQ(L.R.P.Results[0][3], "Eighteen chars abc");
  EXPECT_EQ(L.R.P.Results[1][2], "Eighteen chars abc");
  EXPECT_EQ(L.R.Row(3), "  Looking for results file ROUND1.DAT for the results of the 32 games in round 1");
  EXPECT_EQ(L.R.Row(5), "  Results for round 1 already entered");
}

TEST_F(Results, ShortField) {
  auto Field = TestField();
  // With 63 names the ones read are kept, and the error shows even without Debug.
  Field.pop_back();
  WriteFile("FIELD.DAT", DosLines(Field));
  Loaded L;
  EXPECT_FALSE(L.R.P.Running);
  EXPECT_EQ(L.R.P.ResultsThrough, 0);
  EXPECT_EQ(L.R.P.Results[0][63], "Team 63");
  EXPECT_EQ(L.R.Row(1), "  Unexpected end of file in results file for round0!");
  EXPECT_EQ(L.R.Keys.Beeps, 1);
}

TEST_F(Results, InconsistentRoundReportsOnceAndStopsReading) {
  WritePool(0);
  auto Winners = FirstTeamWins(TestField(), 3);
  Winners[2][2] = "Team 06";  // game 3 of round 3 is between Team 17 and Team 21
  WriteFile("ROUND1.DAT", DosLines(Winners[0]));
  WriteFile("ROUND2.DAT", DosLines(Winners[1]));
  // The bad winner is now the last of three lines where eight are due, so the inconsistency has to
  // end the reading before the shortage is noticed.
  Winners[2].resize(3);  // short as well: no end-of-file line follows the report
  WriteFile("ROUND3.DAT", DosLines(Winners[2]));
  // ResultsThrough staying at 3 shows that this file is not taken in after the failure.
  WriteFile("ROUND4.DAT", DosLines(Winners[1]));
  Loaded L;
  EXPECT_FALSE(L.R.P.Running);
  EXPECT_EQ(L.R.P.ResultsThrough, 3);
  EXPECT_EQ(L.R.P.Results[3][3], "Team 06");
  EXPECT_EQ(L.R.Row(1), "");
  EXPECT_EQ(L.R.Row(2), "  The results file for round 3 contains inconsistent data!");
  EXPECT_EQ(L.R.Row(3), "  In the game between Team 17 and Team 21,");
  EXPECT_EQ(L.R.Row(4), "  the results file indicates the winner is Team 06.");
  EXPECT_EQ(L.R.Row(5), "");
  EXPECT_EQ(L.R.Row(6), "");
  EXPECT_EQ(L.R.Keys.Beeps, 1);
}

TEST_F(Results, MissingRoundBeforeAnExistingOne) {
  WritePool(1);
  auto Winners = FirstTeamWins(TestField(), 3);
  WriteFile("ROUND3.DAT", DosLines(Winners[2]));
  Loaded L;
  EXPECT_FALSE(L.R.P.Running);
  EXPECT_EQ(L.R.P.ResultsThrough, 3);
  // Round 2 has no file, so both its slots feeding game 1 of round 3 are empty and the message
  // names nobody.
  EXPECT_EQ(L.R.Row(3), "  In the game between  and ,");
}

TEST_F(Results, CaseAndSpacesCountAndEmptyNamesMatch) {
  auto Field = TestField();
  Field[3] = "";
  WriteFile("FIELD.DAT", DosLines(Field));
  auto W = FirstTeamWins(Field, 1)[0];
  W[1] = "";  // game 2 is Team 03 against the empty name
  WriteFile("ROUND1.DAT", DosLines(W));
  // Each Loaded() starts from a fresh Rig, so nothing carries over from the previous file.
  EXPECT_TRUE(Loaded().R.P.Running);
  W[1] = "team 03";
  WriteFile("ROUND1.DAT", DosLines(W));
  EXPECT_FALSE(Loaded().R.P.Running);
  W[1] = "Team 03 ";
  WriteFile("ROUND1.DAT", DosLines(W));
  EXPECT_FALSE(Loaded().R.P.Running);
}

TEST_F(Results, DamagedFilesNeverCrash) {
  std::string Garbage;
  // 7919 is odd, so every 256 steps yield each byte value once, line ends and zeros included.
  for (int I = 0; I < 4096; ++I) Garbage.push_back(static_cast<char>((I * 7919) % 256));
  const std::string Cases[] = {Garbage, std::string(50 << 20, 'x'), std::string(200, '\0'),
                               std::string("\r\n\x1a", 3)};
  for (const std::string& Bytes : Cases) {
    WriteFile("FIELD.DAT", Bytes);
    Loaded L;
    EXPECT_FALSE(L.R.P.Running);
    EXPECT_EQ(L.R.P.ResultsThrough, 0);
  }
  fs::remove("FIELD.DAT");
  // A directory under the field's name counts as no field, not as a damaged one.
  fs::create_directory("FIELD.DAT");
  Loaded D;
  EXPECT_TRUE(D.R.P.Running);
  EXPECT_EQ(D.R.P.ResultsThrough, -1);
}
