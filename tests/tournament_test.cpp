/*
 * Plays scripted keystrokes into the tournament code and checks the files it writes, the state
 * left in P and the screens shown on the way. ProgramRun takes the keys for a whole session
 * starting at the menu, while Rig has keys typed into it and then calls one function, such as
 * SetUpField or ModifyWeights, directly. The keys must match the program's waits one for one and
 * in order, since a missing or extra key shifts the rest onto the wrong prompts. Files a test
 * needs are put in place before the run or call that reads them.
 */
#include "helpers.h"
#include "tournament/tournament.h"

using Tournament = PoolDir;

namespace {
// Region counts from 1 and covers 16 slots of Field, so region 2 types Field[16] to Field[31]. The
// carriage return after each name stands for Enter. The key that answers the review screen is not
// included, so callers add it.
std::string RegionKeys(const std::vector<std::string>& Field, int Region) {
  std::string Keys;
  for (int T = 0; T < 16; ++T) Keys += Field[static_cast<std::size_t>(16 * (Region - 1) + T)] + "\r";
  return Keys;
}
}  // namespace

TEST_F(Tournament, AWholeSeasonOfResults) {
  auto Field = TestField();
  Field[0] = "\"Quoted One\"";
  std::string Keys = "s" "k";  // option S, then the introduction's pause
  Keys += RegionKeys(TestField(), 1) + "\x1b" + RegionKeys(Field, 1) + "k";  // region 1 redone
  // The explicit length of 2 keeps the leading zero byte, which would otherwise end the string
  // before the semicolon.
  Keys += RegionKeys(Field, 2) + "k" + RegionKeys(Field, 3) + std::string("\0;", 2);  // F1 accepts
  Keys += RegionKeys(TestField(), 4) + "\x1b" + RegionKeys(Field, 4) + "k";
  Keys += "k";  // the menu's pause
  // Round 1: the second team wins every game; later rounds the first team.
  Keys += "r" + std::string(32, '2') + "k";
  // Each round needs exactly one key per game, from 16 in round 2 down to 1 in round 6. Rounds 3
  // and 5 use the comma and the even rounds use 1, so both keys are shown to pick the first team.
  for (int R = 2; R <= 6; ++R) Keys += "r" + std::string(static_cast<std::size_t>(GamesInRound(R)), R % 2 ? ',' : '1') + "k";
  Keys += "r" "k";  // no longer offered after round 6
  Keys += "\x1b";
  ProgramRun Run(Keys);
  EXPECT_EQ(Run.Outcome.ExitCode, 0) << Run.Outcome.ErrorText;
  EXPECT_EQ(Run.Outcome.ErrorText, "");
  EXPECT_EQ(ReadFile("FIELD.DAT"), DosLines(Field));
  // The reload after round 1 stripped the quotes typed in S.
  EXPECT_EQ(Run.P.Results[0][1], "Quoted One");
  std::vector<std::string> Winners;
  // The second team of game G is Field[2 * G - 1]: Field[1] for game 1, Field[63] for game 32. The
  // quoted name in Field[0] therefore loses at once and appears in no round file.
  for (int G = 1; G <= 32; ++G) Winners.push_back(Field[static_cast<std::size_t>(2 * G - 1)]);
  EXPECT_EQ(ReadFile("ROUND1.DAT"), DosLines(Winners));
  for (int R = 2; R <= 6; ++R) {
    std::vector<std::string> Next;
    // The first team of each pair goes on, so the list halves each time: 32, 16, 8, 4, 2, 1. Slot
    // 0 holds Team 02 throughout, which is why it is the champion checked below.
    for (std::size_t I = 0; I < Winners.size(); I += 2) Next.push_back(Winners[I]);
    Winners = Next;
    EXPECT_EQ(ReadFile("ROUND" + std::to_string(R) + ".DAT"), DosLines(Winners)) << R;
  }
  EXPECT_EQ(Run.P.ResultsThrough, 6);
  EXPECT_EQ(Run.P.Results[6][1], "Team 02");
  EXPECT_FALSE(fs::exists("ROUND1.DAT.new"));

  // The screens along the way.
  const auto& F = Run.Keys.Frames;
  // Frame 0 is the menu, so frame 1 is the introduction that the key s brought up.
  auto Intro = FrameRows(F[1]);
  EXPECT_EQ(Intro[1], "  You will now enter the names of the 64 teams in this year's");
  EXPECT_EQ(Intro[17], "  FIELD.DAT, TAMBRIX.DAT, and ROUND*.DAT and start all over.");
  EXPECT_EQ(Intro[19], "  Hit any key to continue ...");
  auto Entry = FrameRows(FindFrame(F, "team #3:"));
  EXPECT_EQ(Entry[0], "  For region 1:");
  EXPECT_EQ(Entry[1], "");
  EXPECT_EQ(Entry[2], "  For region 1, team #1: Team 01");
  EXPECT_EQ(Entry[3], "  For region 1, team #2 (plays Team 01): Team 02");
  EXPECT_EQ(Entry[4], "");
  EXPECT_EQ(Entry[5], "  For region 1, team #3:");
  auto Review = FrameRows(FindFrame(F, "Hit escape to redo"));
  EXPECT_EQ(Review[0], "  For region 1:");
  EXPECT_EQ(Review[2], "  Team 01");
  EXPECT_EQ(Review[17], "  Team 16");
  EXPECT_EQ(Review[19], "  Hit escape to redo this region, or any other key to continue");
  // The 1 asks for a frame later than the first review: the rows show Escape has gone back to an
  // empty prompt for team #1.
  auto Redo = FrameRows(FindFrame(F, "Hit escape to redo", 1));
  EXPECT_EQ(Redo[0], "  For region 1:");
  EXPECT_EQ(Redo[2], "  For region 1, team #1:");
}

TEST_F(Tournament, FieldThatCannotBeWrittenIsFatalBeforeAnyNameIsAsked) {
  fs::create_directory("FIELD.DAT");  // exists but cannot be opened as a field: not loaded
  // No keys follow the s, so a prompt for a name would run out of input. That ends a run with code
  // 3 in the half-way tests, whereas here the code is 0.
  ProgramRun Run("s");
  EXPECT_EQ(Run.Outcome.ExitCode, 0);
  EXPECT_FALSE(Run.P.Running);
  EXPECT_EQ(Run.P.ResultsThrough, 0);
  EXPECT_EQ(Run.Outcome.ErrorText, "  Unable to open file FIELD.DAT due to error 21\n");
  EXPECT_EQ(Run.Keys.Frames.size(), 1u);  // the menu only: no introduction, no prompt
}

TEST_F(Tournament, NamesAreCutTo19AndControlBytesStayGlyphs) {
  Rig R;
  // SetUpField is called without the menu, so the keys start at the introduction's pause and have
  // no menu pause at the end.
  std::string Keys = "k";
  auto Field = TestField();
  Field[0] = "An extremely long team name";
  Field[1] = "";
  Field[2] = "Esc\x1b" "x";  // Escape in a typed line clears it; what follows is kept
  for (int Reg = 1; Reg <= 4; ++Reg) Keys += RegionKeys(Field, Reg) + "k";
  R.Type(Keys);
  SetUpField(R.P);
  auto Lines = ReadFile("FIELD.DAT");
  // The first three lines take exactly 26 bytes: 19 + 2 for the cut name, 0 + 2 for the empty one
  // and 1 + 2 for the x.
  EXPECT_EQ(Lines.substr(0, 26), "An extremely long t\r\n\r\nx\r\n");
  EXPECT_EQ(R.P.ResultsThrough, 0);
}

TEST_F(Tournament, RoundStoppedHalfWayLeavesNoRoundFile) {
  WritePool(0);
  {
    ProgramRun Run("r" + std::string(10, '1'));  // the input ends at game 11
    EXPECT_EQ(Run.Outcome.ExitCode, 3);
  }
  EXPECT_FALSE(fs::exists("ROUND1.DAT"));
  EXPECT_FALSE(fs::exists("ROUND1.DAT.new"));
  {
    // Ctrl-C after five games ends the run with code 0, unlike input that runs out, but must leave
    // just as little on disk.
    ProgramRun Run("r" + std::string(5, '2') + "\x03");
    EXPECT_EQ(Run.Outcome.ExitCode, 0);
  }
  EXPECT_FALSE(fs::exists("ROUND1.DAT"));
  // A fresh start in the same directory shows that the two stopped rounds left nothing that is
  // reported as an error or counted as a result.
  ProgramRun Clean("\x1b");
  EXPECT_EQ(Clean.Outcome.ErrorText, "");
  EXPECT_EQ(Clean.P.ResultsThrough, 0);
}

TEST_F(Tournament, RoundFileThatCannotBeCreatedShowsNoGame) {
  WritePool(0);
  fs::create_directory("ROUND1.DAT.new");
  fs::create_directory("ROUND1.DAT/");  // temporaries have names of their own: the file itself is in the way
  ProgramRun Run("r");
  EXPECT_EQ(Run.Outcome.ExitCode, 0);
  EXPECT_NE(Run.Outcome.ErrorText.find("  Unable to open file ROUND1.DAT due to error 21"), std::string::npos)
      << Run.Outcome.ErrorText;
  // "Round:" is part of the match-up heading, so its absence shows that the file was tried before
  // any game was drawn.
  EXPECT_EQ(Run.Outcome.ErrorText.find("Round:"), std::string::npos);
}

TEST_F(Tournament, MatchUpForResultsShowsNoPlayerAndNoHint) {
  WritePool(5);
  // With five rounds already in, r asks for round 6, whose single game takes the 1. The k answers
  // the pause and Escape leaves the menu.
  ProgramRun Run("r1k\x1b");
  auto Rows = FrameRows(Run.Keys.Frames.at(1));
  EXPECT_EQ(Rows[4], "");
  EXPECT_EQ(Rows[6], std::string(23, ' ') + "Round: 6     Game: 1");
  EXPECT_EQ(Rows[11], std::string(15, ' ') + "Team 01" + std::string(17, ' ') + "Team 33");
  EXPECT_EQ(Rows[19], "");
  EXPECT_EQ(ReadFile("ROUND6.DAT"), "Team 01\r\n");
  EXPECT_EQ(Run.P.ResultsThrough, 6);
}

TEST_F(Tournament, TypedWeights) {
  struct Case {
    std::string Typed;
    std::string File;
    // How many typed lines are turned down with the whole-number message. Blank lines are passed
    // over without counting, so the second case expects 0.
    int Refusals;
  } Cases[] = {
      {"1\r2\r3\r4\r5\r6\r", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", 0},
      {"+07\r-05\r0\r  9 points\r\r\r   \r10\r32767\r-32768\r", "7\r\n-5\r\n0\r\n9\r\n10\r\n32767\r\n-32768\r\n", 0},
      {"x\r1\r40000\r2\r1.5\r3\r4\r5\r6\r", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", 3},
  };
  for (const Case& K : Cases) {
    Rig R;
    R.Type(K.Typed);
    ModifyWeights(R.P);
    std::string Want = K.File;
    // Only six weights are asked for. In this case the blank lines use up no round, so 32767 is
    // the sixth weight and the -32768 typed after it stays unread.
    if (K.Typed.find("32767") != std::string::npos) Want = "7\r\n-5\r\n0\r\n9\r\n10\r\n32767\r\n";
    EXPECT_EQ(ReadFile("WEIGHTS.DAT"), Want) << K.Typed;
    auto Text = R.Text();
    std::size_t Count = 0;
    // Stepping At one past each match keeps the search from finding the same message again.
    for (std::size_t At = 0; (At = Text.find("  Please enter a whole number from -32768 to 32767.", At)) != std::string::npos; ++At) ++Count;
    EXPECT_EQ(Count, static_cast<std::size_t>(K.Refusals));
  }
  Rig Screen;
  Screen.Type("1\r\r2\r3\r4\r5\r6\r");
  ModifyWeights(Screen.P);
  EXPECT_EQ(Screen.Row(2), "  You may enter a multiplier for each round if you want to give more (or less)");
  EXPECT_EQ(Screen.Row(5), "  create your own. You can change the weights at any point to play \"what if\"");
  EXPECT_EQ(Screen.Row(6), "  games.");
  EXPECT_EQ(Screen.Row(8), "  Enter an integer value for round 1: 1");
  EXPECT_EQ(Screen.Row(9), "  Enter an integer value for round 2:");
  EXPECT_EQ(Screen.Row(10), "2");  // Enter alone: still waiting for round 2 on the next line
  EXPECT_EQ(Screen.Row(11), "  Enter an integer value for round 3: 3");
  EXPECT_EQ(Screen.P.Weights[6], 6);
}

TEST_F(Tournament, WeightsStoppedHalfWayKeepTheOldFile) {
  WritePool(0);
  WriteFile("WEIGHTS.DAT", "1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n");
  // Two of the six weights are typed before the input ends, so a file written in place would
  // already have lost its old contents.
  ProgramRun Run("w5\r6\r");
  EXPECT_EQ(Run.Outcome.ExitCode, 3);
  EXPECT_EQ(ReadFile("WEIGHTS.DAT"), "1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n");
  EXPECT_FALSE(fs::exists("WEIGHTS.DAT.new"));
}

TEST_F(Tournament, LoadingWeights) {
  struct Case {
    std::string File;
    bool Running;
    // Expected screen rows from row 1 down. Only the rows listed are compared, and none when the
    // list is empty.
    std::vector<std::string> Rows;
    // Indexed by round, with slot 0 unused. A 9 marks a round that was not loaded: "1 2 3 4 5 6"
    // on one line gives only round 1, because just the first word of a line counts.
    std::array<int, 7> Weights;
  } Cases[] = {
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", true, {}, {0, 1, 2, 3, 4, 5, 6}},
      {"1\r\n\r\n\r\n2\r\n  3\r\n4 four\r\n5\r\n-6\r\n7\r\n", true, {}, {0, 1, 2, 3, 4, 5, -6}},
      {"1 2 3 4 5 6\r\n", false,
       {"  Did not find enough weights in the weights file.", "  This indicates a fatal error in your WEIGHTS.DAT file"},
       {0, 1, 9, 9, 9, 9, 9}},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n", false, {"  Did not find enough weights in the weights file."}, {0, 1, 2, 3, 4, 5, 9}},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n   \r\n", false, {"  Did not find enough weights in the weights file."}, {0, 1, 2, 3, 4, 5, 9}},
      {"1\r\n2\r\nthree\r\n4\r\n5\r\n6\r\n", false,
       {"  Round 3 in WEIGHTS.DAT is not a whole number from -32768 to 32767.",
        "  This indicates a fatal error in your WEIGHTS.DAT file"},
       {0, 1, 2, 9, 9, 9, 9}},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n99999\r\n", false,
       {"  Round 6 in WEIGHTS.DAT is not a whole number from -32768 to 32767."},
       {0, 1, 2, 3, 4, 5, 9}},
  };
  for (const Case& K : Cases) {
    WriteFile("WEIGHTS.DAT", K.File);
    Rig R;
    // Filling with 9 beforehand tells weights that were read from those left alone. When round 3
    // is "three", rounds 1 and 2 are loaded and rounds 3 to 6 keep their 9.
    R.P.Weights.fill(9);
    LoadWeights(R.P);
    EXPECT_EQ(R.P.Running, K.Running) << K.File;
    for (std::size_t I = 0; I < K.Rows.size(); ++I) EXPECT_EQ(R.Row(static_cast<int>(I) + 1), K.Rows[I]) << K.File;
    // Starts at 1 because rounds do; the tables' 0 in slot 0 is never compared with the 9 filled
    // in above.
    for (int I = 1; I <= 6; ++I) EXPECT_EQ(R.P.Weights[I], K.Weights[I]) << K.File << " round " << I;
  }
  fs::remove("WEIGHTS.DAT");
  // A missing file stops the program as a bad one does, and the test also expects one beep and
  // advice to use the weights option first.
  Rig Missing;
  LoadWeights(Missing.P);
  EXPECT_FALSE(Missing.P.Running);
  EXPECT_EQ(Missing.Keys.Beeps, 1);
  EXPECT_EQ(Missing.Row(1), "  Unable to open the file containing round weights.");
  EXPECT_EQ(Missing.Row(2), "  You must go through the weights option before using this option.");
}
