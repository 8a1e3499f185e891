/*
 * Runs the whole program on scripted keys and checks the menu's rows, the cursor, the exit code
 * and the error text. A test first puts the pool files it needs in its scratch directory and then
 * builds a ProgramRun, whose constructor runs the program to its end; after that the test reads
 * the saved frames and the outcome. MenuRows builds the expected menu from the last recorded
 * round, for comparison row by row.
 */
#include "helpers.h"

using Menu = PoolDir;

namespace {
const std::vector<std::string> Banner = {"", "  TAMBRIX for DOS - version 93-01",
                                         "  Betting pool manager for the 64-team tournament", ""};

// RT is -1 with no field, 0 with a field but no results, and otherwise the last recorded round.
// With -1 the list has 9 rows, with 2 it has 20.
std::vector<std::string> MenuRows(int RT) {
  std::vector<std::string> Rows = Banner;
  Rows.push_back(RT > 0 ? "  Results are in through round " + std::to_string(RT) : "");
  // Before round 1 is in, the results line takes up no row at all, not even a blank one.
  if (RT <= 0) Rows.pop_back();
  Rows.push_back("");
  Rows.push_back("  Choose an option or hit escape key to exit:");
  Rows.push_back("");
  if (RT < 0) {
    Rows.push_back("  S) Set up the field of teams");
  } else {
    for (const char* L : {"  POOL MANAGEMENT:                   REPORTS:", "",
                          "  W) Modify weights                  G) Report Game Results",
                          "  I) Add a player interactively      P) Report Pool Results",
                          "  F) Add players from PIX files      A) Report All Picks", "         in current directory"})
      Rows.push_back(L);
    // After round 6 no round is left to enter, so the row is missing.
    if (RT < 6) Rows.push_back("  R) Enter the results for round " + std::to_string(RT + 1));
  }
  Rows.push_back("");
  if (RT >= 0)
    for (const char* L : {"  PLAYER OPTIONS:", "", "  C) Create a .PIX file of your picks", ""}) Rows.push_back(L);
  return Rows;
}
}  // namespace

TEST_F(Menu, RowByRowForEachStateOfTheResults) {
  for (int RT : {-1, 0, 2, 6}) {
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    fs::current_path(Dir);
    if (RT >= 0) WritePool(RT);
    ProgramRun Run("\x1b");
    EXPECT_EQ(Run.Outcome.ExitCode, 0);
    EXPECT_EQ(Run.Outcome.ErrorText, "");  // Escape leaves nothing on standard error
    EXPECT_EQ(Run.P.ResultsThrough, RT);
    auto Rows = FrameRows(Run.Keys.Frames.at(0));
    auto Want = MenuRows(RT);
    // Rows past the end of the expected menu must be blank, down to row 25.
    for (std::size_t I = 0; I < 25; ++I) EXPECT_EQ(Rows[I], I < Want.size() ? Want[I] : "") << "RT " << RT << " row " << I + 1;
    EXPECT_EQ(Run.C.S.CursorRow(), 1);  // cleared at shutdown
    EXPECT_EQ(Run.Keys.Stops, 1);
  }
}

TEST_F(Menu, CursorWaitsBelowTheMenu) {
  ProgramRun None("\x1b");
  // Column first, then row: the menu without a field fills 9 rows, so the cursor waits on row 10.
  // Through round 2 it fills 20, hence row 21 below.
  EXPECT_EQ(None.Keys.Cursors.at(0), std::make_pair(1, 10));
  WritePool(2);
  ProgramRun Two("\x1b");
  EXPECT_EQ(Two.Keys.Cursors.at(0), std::make_pair(1, 21));
}

TEST_F(Menu, InvalidKeysPauseAndAFunctionKeyIsTakenWhole) {
  WritePool(6);
  // F1 at the menu: its 0 is an invalid option, the pause takes its second code.
  // Then S and R are not offered, and lower case chooses like capitals.
  ProgramRun Run(std::string("\0;", 2) + "Qx" + "sx" + "rx" + "\x1b", {});
  const auto& F = Run.Keys.Frames;
  // Asserted because the frames are indexed below.
  ASSERT_GE(F.size(), 5u);
  auto Pause = FrameRows(F[1]);
  EXPECT_EQ(Pause[19], "  Invalid option selected - choose an option or ESC to exit");
  EXPECT_EQ(Pause[20], "  Hit any key to continue ...");
  EXPECT_EQ(Pause[21], "");
  EXPECT_EQ(FrameRows(F[2])[1], Banner[1]);  // the menu again: the second code did not count as a key
  EXPECT_EQ(Run.Outcome.ExitCode, 0);
  EXPECT_EQ(Run.Outcome.ErrorText, "");
}

TEST_F(Menu, LowerCaseOptionsRun) {
  WritePool(0);
  ProgramRun Run("p\x1b");  // no weights file: the standings stop the run
  EXPECT_NE(Run.Outcome.ErrorText.find("  Unable to open the file containing round weights."), std::string::npos);
  EXPECT_FALSE(Run.P.Running);
}

TEST_F(Menu, DebugAndAnInvalidParameterEndTheRunAtOnce) {
  ProgramRun Run("", {"/DEBUG", "FOO"});
  EXPECT_EQ(Run.Outcome.ExitCode, 0);
  EXPECT_TRUE(Run.Keys.Frames.empty());  // no menu and no pause
  EXPECT_EQ(Run.Outcome.ErrorText,
            "  Invalid parameter: \"FOO\"\n  Debug is TRUE\n  Executing /usr/bin/tambrix\n");
}

TEST_F(Menu, DebugPausesBeforeEveryMenu) {
  WritePool(1);
  // The first x ends the debug pause, the second is an invalid option, the third ends its pause, y
  // ends the next debug pause and Escape leaves the menu. That is one frame for each of the five
  // keys.
  ProgramRun Run("x" "x" "x" "y" "\x1b", {"/debug"});
  const auto& F = Run.Keys.Frames;
  ASSERT_EQ(F.size(), 5u);
  auto First = FrameRows(F[0]);
  EXPECT_EQ(First[0], "  Debug is TRUE");
  EXPECT_EQ(First[1], "  Executing /usr/bin/tambrix");
  EXPECT_NE(F[0].find("  Hit any key to continue ..."), std::string::npos);
  EXPECT_EQ(FrameRows(F[1])[1], Banner[1]);
  // After the invalid option: its pause, then the debug pause below it, then the menu.
  EXPECT_NE(F[2].find("  Invalid option selected"), std::string::npos);
  EXPECT_NE(F[3].find("  Hit any key to continue ...\n\n\n  Hit any key"), std::string::npos);
  EXPECT_EQ(FrameRows(F[4])[1], Banner[1]);
  EXPECT_EQ(Run.Outcome.ExitCode, 0);
}

TEST_F(Menu, FatalLoadEndsTheRunWithTheMessageOnStandardError) {
  WriteFile("FIELD.DAT", "only one line\r\n");
  // No keys are needed because loading fails before the menu. Had a key been awaited, the exit
  // code would be 3 instead of 0.
  ProgramRun Run("");
  EXPECT_EQ(Run.Outcome.ExitCode, 0);
  EXPECT_TRUE(Run.Keys.Frames.empty());
  EXPECT_EQ(Run.Outcome.ErrorText, "  Unexpected end of file in results file for round0!\n");
}

TEST_F(Menu, InputRunningOutStopsWithExitCodeThree) {
  // The x is an invalid option, so its pause waits for a key that does not come.
  ProgramRun Run("x");
  EXPECT_EQ(Run.Outcome.ExitCode, 3);
  EXPECT_NE(Run.Outcome.ErrorText.find("tambrix: the input ended while a key was awaited"), std::string::npos);
}

TEST_F(Menu, BreakKeyEndsTheRunCleanly) {
  WritePool(0);
  // The break comes while weights are being entered; neither the file nor its ".new" form may
  // remain.
  ProgramRun Run("w\x03");
  EXPECT_EQ(Run.Outcome.ExitCode, 0);
  EXPECT_FALSE(fs::exists("WEIGHTS.DAT"));
  EXPECT_FALSE(fs::exists("WEIGHTS.DAT.new"));
  // The break key has nothing to tell: standard error stays empty, as after Escape.
  EXPECT_EQ(Run.Outcome.ErrorText, "");
  EXPECT_EQ(Run.Keys.Stops, 1);
}
