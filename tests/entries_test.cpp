/*
 * Drives bracket entry and the import of ".PIX" files, from the questions on the screen to the
 * bytes left in TAMBRIX.DAT. A test either scripts a whole session as one string of keys for
 * ProgramRun, or sets up the pool state of a Rig and calls a single function. Results are read
 * from recorded frames, screen rows and files in the fixture's directory. Keys are consumed in
 * order, so a script must answer each question and pause in turn; one key too few or too many
 * shifts what follows. The helpers build 64-line blocks from TestField for comparison byte by
 * byte.
 */
#include <sys/stat.h>

#include "core/text_file.h"
#include "entries/entries.h"
#include "helpers.h"

using Entries = PoolDir;

namespace {

// The 63 picks of a bracket in which game g of every round goes to the first team when
// FirstWins(r) is true, else to the second.
std::vector<std::string> Bracket63(bool (*FirstWins)(int)) {
  std::vector<std::string> Previous = TestField(), All;
  for (int R = 1; R <= 6; ++R) {
    std::vector<std::string> Winners;
    for (std::size_t I = 0; I < Previous.size(); I += 2) Winners.push_back(Previous[I + (FirstWins(R) ? 0 : 1)]);
    All.insert(All.end(), Winners.begin(), Winners.end());
    Previous = Winners;
  }
  return All;
}

std::vector<std::string> FirstTeamBracket() {
  // Bracket63 takes a plain function pointer, so a lambda passed to it must capture nothing.
  return Bracket63([](int) { return true; });
}

std::string PixBlock(const std::string& Name, const std::vector<std::string>& Picks) {
  // The name plus 63 picks gives 64 lines, the same block for a ".PIX" file and for one player in
  // TAMBRIX.DAT.
  std::vector<std::string> Lines{Name};
  Lines.insert(Lines.end(), Picks.begin(), Picks.end());
  return DosLines(Lines);
}

// Every pick of round 1 is a team of its game; every later pick is one of the block's own
// two picks that meet in that game.
void ExpectConsistent(const std::vector<std::string>& Lines) {
  auto Field = TestField();
  ASSERT_EQ(Lines.size(), 64u);
  std::vector<std::string> Previous = Field;
  std::size_t Line = 1;
  for (int R = 1; R <= 6; ++R) {
    std::vector<std::string> Round;
    for (int G = 1; G <= GamesInRound(R); ++G, ++Line) {
      const std::string& Pick = Lines[Line];
      EXPECT_TRUE(Pick == Previous[static_cast<std::size_t>(2 * G - 2)] || Pick == Previous[static_cast<std::size_t>(2 * G - 1)])
          << "round " << R << " game " << G;
      // A wrong pick is kept too, so that Previous has the right length for the next round's
      // indexes.
      Round.push_back(Pick);
    }
    Previous = Round;
  }
}

std::vector<std::string> SplitDos(const std::string& Bytes) {
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  for (std::size_t At; (At = Bytes.find("\r\n", Start)) != std::string::npos; Start = At + 2)
    Lines.push_back(Bytes.substr(Start, At - Start));
  // Start stands just behind the last CR LF, which is the end of the bytes only if no unfinished
  // line follows. Empty input passes and gives no lines.
  EXPECT_EQ(Start, Bytes.size()) << "the file ends inside a line";
  return Lines;
}

}  // namespace

TEST_F(Entries, BracketWithEscapesIsWrittenExactly) {
  WritePool(0);
  // WritePool leaves no picks file here, so "y" first agrees to create one; the name comes after
  // that.
  std::string Keys = "i" "y\r" "Pat Q [120]\r";
  // Escape at game 5 drops the four picks and starts round 1 over, so 32 more keys follow.
  // Answering "n" at the review also restarts the round from game 1.
  Keys += "1111\x1b" + std::string(32, '2') + "n\r" + std::string(32, '2') + "y\r";  // round 1, redone after a no
  Keys += std::string(16, '1') + "y\r";
  Keys += "\x1b" + std::string(16, '2') + "y\r";  // Escape at game 1 of round 3: round 2 again
  Keys += std::string(8, '1') + "y\r" + "1111y\r" "11y\r" "1y\r";
  // These answer, in order, the question about all responses, the one about another player, the
  // pause and the menu.
  Keys += "y\r" "n\r" "k" "\x1b";
  ProgramRun Run(Keys);
  EXPECT_EQ(Run.Outcome.ExitCode, 0) << Run.Outcome.ErrorText;
  // Second teams win rounds 1 and 2, so Team 02 and then Team 04 come out of the top games. First
  // teams win from round 3 on, which makes Team 04 the champion.
  auto Want = Bracket63([](int R) { return R >= 3; });
  EXPECT_EQ(ReadFile("TAMBRIX.DAT"), PixBlock("Pat Q [120]", Want));
  ExpectConsistent(SplitDos(ReadFile("TAMBRIX.DAT")));

  const auto& F = Run.Keys.Frames;
  auto Review1 = FrameRows(FindFrame(F, "    Round 1 picks for Pat Q [120]"));
  EXPECT_EQ(Review1[1], "    Round 1 picks for Pat Q [120]");
  // The 32 picks stand in two columns of 16: game 1 beside game 17 on row 4, game 16 beside game
  // 32 on row 19.
  EXPECT_EQ(Review1[4], "       Team 02" + std::string(27, ' ') + "Team 34");
  EXPECT_EQ(Review1[19], "       Team 32" + std::string(27, ' ') + "Team 64");
  EXPECT_EQ(Review1[21], "  Are you satisfied that these picks are entered correctly?");
  auto Review6 = FrameRows(FindFrame(F, "    Round 6 picks"));
  EXPECT_EQ(Review6[4], "       Team 04");
  EXPECT_EQ(Review6[6], "  Are you satisfied that these picks are entered correctly?");
  auto Hint = FrameRows(FindFrame(F, "Round: 3     Game: 1"));
  EXPECT_EQ(Hint[19], "     Hit escape to return to game 1 of round 2.");
  auto Done = FrameRows(FindFrame(F, "Want to add another player?"));
  EXPECT_EQ(Done[1], "  Are you satisfied with all responses for Pat Q [120]? y");
  EXPECT_EQ(Done[2], "  Player Pat Q [120] added to picks file.");
  EXPECT_EQ(Done[3], "  Want to add another player?");
}

TEST_F(Entries, AChangeInAnEarlierRoundFlowsForward) {
  WritePool(0);
  Rig R;
  // Slots count from 1, so A meets B in game 1 and C meets D in game 2. These four names are
  // enough to follow the top of the bracket.
  R.P.Results[0][1] = "A";
  R.P.Results[0][2] = "B";
  R.P.Results[0][3] = "C";
  R.P.Results[0][4] = "D";
  // Round 1 all first teams; at game 1 of round 2, back to round 1 and pick B in game 1.
  R.Type(std::string(32, '1') + "y\r" "\x1b" "2" + std::string(31, '1') + "y\r" + std::string(16, '1') + "y\r" +
         std::string(8, '1') + "y\r" "1111y\r" "11y\r" "1y\r");
  EnterAllPicks(R.P);
  // The second pass picks B in game 1 of round 1, and the "1" keys of the later rounds then carry
  // B, not A, to the final.
  EXPECT_EQ(R.P.Picks[1][1], "B");
  EXPECT_EQ(R.P.Picks[2][1], "B");
  EXPECT_EQ(R.P.Picks[6][1], "B");
  auto Shown = FindFrame(R.Keys.Frames, "Round: 2     Game: 1", 0);
  // This showing comes from before the change and still offers A, which proves that B replaced an
  // earlier pick.
  EXPECT_NE(Shown.find(std::string(15, ' ') + "A"), std::string::npos);
}

TEST_F(Entries, TwoPlayersInOneRunAndADeclinedOne) {
  WritePool(0);
  // An existing empty picks file avoids the question about creating one, so the name can follow
  // "i" directly.
  WriteFile("TAMBRIX.DAT", "");
  std::string Keys = "i";
  Keys += "One\r" + AllFirstTeamKeys() + "y\r" "y\r";
  // A whole word is accepted as well as the single letter "y".
  Keys += "Two\r" + AllFirstTeamKeys() + "yes\r" "y\r";
  Keys += "Nope\r" + AllFirstTeamKeys() + "n\r" "y\r";
  Keys += "\r" "k\x1b";  // an empty name ends the option
  ProgramRun Run(Keys);
  auto Lines = SplitDos(ReadFile("TAMBRIX.DAT"));
  // Two blocks of 64 lines mean that the declined third player left nothing behind.
  ASSERT_EQ(Lines.size(), 128u);
  EXPECT_EQ(Lines[0], "One");
  EXPECT_EQ(Lines[64], "Two");
  EXPECT_NE(FindFrame(Run.Keys.Frames, "  Player Nope NOT added to picks file.").size(), 0u);
}

TEST_F(Entries, NoPicksFileAndTheCreateQuestion) {
  WritePool(0);
  {
    ProgramRun No("in\rk\x1b");
    auto Rows = FrameRows(FindFrame(No.Keys.Frames, "Hit any key"));
    EXPECT_EQ(Rows[19], "  The picks file - TAMBRIX.DAT - could not be opened.");
    EXPECT_EQ(Rows[20], "  Should I try creating a new one? n");
    EXPECT_EQ(Rows[21], "");
    EXPECT_EQ(Rows[22], "  Hit any key to continue ...");
    EXPECT_FALSE(fs::exists("TAMBRIX.DAT"));
  }
  {
    ProgramRun Yes("iy\r\rk\x1b");  // created, then an empty name
    EXPECT_TRUE(fs::exists("TAMBRIX.DAT"));
    // The file is created before the name is asked for, so giving no name leaves it there, empty.
    EXPECT_EQ(fs::file_size("TAMBRIX.DAT"), 0u);
  }
}

TEST_F(Entries, NamesWithControlBytesShowAsGlyphs) {
  Rig R;
  // Sent raw, Escape followed by "[2J" would clear a terminal. The bytes 0x1B, 0x07 and 0x08 must
  // appear as their code page 437 glyphs instead.
  R.P.PlayerName = "Bad\x1b[2J\x07\x08Name";
  R.Type(std::string(32, '1') + "n\r");
  // The "n" restarts round 1 with no keys left, so InputEnded is the expected way out once both
  // screens have been recorded.
  EXPECT_THROW(EnterAllPicks(R.P), InputEnded);
  EXPECT_NE(R.Keys.Frames.at(0).find("Player: Bad←[2J•◘Name"), std::string::npos);
  EXPECT_NE(FindFrame(R.Keys.Frames, "    Round 1 picks for Bad←[2J•◘Name").size(), 0u);
}

TEST_F(Entries, CreateThenImportRoundTrip) {
  WritePool(2);
  WriteFile("TAMBRIX.DAT", "");
  // The first "k" ends the pause after the file name is shown, and the last one the pause after
  // the closing message.
  std::string Keys = "c" "Dorvel Quansby [151]\r" "k" + AllFirstTeamKeys() + "y\r" "k";
  Keys += "f" "k" "\x1b";
  ProgramRun Run(Keys);
  EXPECT_EQ(Run.Outcome.ExitCode, 0) << Run.Outcome.ErrorText;
  auto Made = FrameRows(FindFrame(Run.Keys.Frames, "  Creating PIX file"));
  EXPECT_EQ(Made[0], "  Enter your name (first and last) followed by");
  EXPECT_EQ(Made[1], "  your tiebreaker guess (total points in final game)");
  EXPECT_EQ(Made[2], "  in brackets. For example \"Dorvel Quansby [151]\".");
  EXPECT_EQ(Made[4], "  Dorvel Quansby [151]");
  EXPECT_EQ(Made[6], "  Creating PIX file DORVELQU.PIX");
  EXPECT_EQ(Made[8], "  Hit any key to continue ...");
  auto Closing = FrameRows(FindFrame(Run.Keys.Frames, "created picks file"));
  EXPECT_EQ(Closing[1], "  Are you satisfied with all responses for Dorvel Quansby [151]? y");
  EXPECT_EQ(Closing[2], "  Player Dorvel Quansby [151] created picks file DORVELQU.PIX");
  auto Imported = FrameRows(FindFrame(Run.Keys.Frames, "added to picks file."));
  EXPECT_EQ(Imported[0], "  Processing PIX file DORVELQU.PIX");
  // The import reuses these rows for each game, so the final is what remains: first teams win
  // throughout, which brings Team 01 and Team 33 together.
  EXPECT_EQ(Imported[2], "  In round 6 game 1,");
  EXPECT_EQ(Imported[3], "  Dorvel Quansby [151] has Team 01 playing Team 33");
  EXPECT_EQ(Imported[4], "  with the winner being Team 01");
  EXPECT_EQ(Imported[5], "  Player Dorvel Quansby [151] added to picks file.");
  EXPECT_EQ(ReadFile("TAMBRIX.DAT"), PixBlock("Dorvel Quansby [151]", FirstTeamBracket()));
  EXPECT_FALSE(fs::exists("DORVELQU.PIX"));
}

TEST_F(Entries, PixFileNames) {
  const std::pair<const char*, const char*> Cases[] = {
      {"Dorvel Quansby [151]", "DORVELQU.PIX"}, {"ab-cd", "ABCD.PIX"}, {"Al Li [99]", "ALLI.PIX"},
      {"dorvel-qu", "DORVELQU.PIX"}, {"\x82t\xe9 Zo", "TZO.PIX"}};
  // The file name is the first eight plain letters in upper case; blanks, hyphens, brackets,
  // digits and bytes above 0x7F are dropped. Different names can therefore share a file, as the
  // first and fourth cases do.
  for (auto [Name, File] : Cases) {
    Rig R;
    R.P.PlayerName = Name;
    R.Type("k");
    EXPECT_EQ(MakePixFileName(R.P), File);
    EXPECT_EQ(R.Row(1), std::string("  Creating PIX file ") + File);
  }
}

TEST_F(Entries, CreateDeclinedOrImpossible) {
  WritePool(0);
  WriteFile("ALLI.PIX", "an earlier file");
  {
    ProgramRun No("cAl Li [99]\rk" + AllFirstTeamKeys() + "n\rk\x1b");
    EXPECT_NE(FindFrame(No.Keys.Frames, "  Player Al Li [99] aborted creation of PIX file.").size(), 0u);
    EXPECT_TRUE(fs::exists("ALLI.PIX"));
    // The earlier file is emptied as soon as the option opens it, so declining at the end does not
    // bring the old contents back.
    EXPECT_EQ(fs::file_size("ALLI.PIX"), 0u);
  }
  {
    // No picks are scripted, because a name without letters stops the option before the first
    // game.
    ProgramRun NoLetter("c[123]\rk\x1b");
    auto Rows = FrameRows(FindFrame(NoLetter.Keys.Frames, "Hit any key"));
    EXPECT_EQ(Rows[6], "  Your name must contain at least one letter.");
    EXPECT_FALSE(fs::exists(".PIX"));
  }
  // A directory of that name makes the open fail; 21 is EISDIR on Linux.
  fs::create_directory("BOB.PIX");
  ProgramRun Dir("cBob\rkk\x1b");
  auto Rows = FrameRows(FindFrame(Dir.Keys.Frames, "due to error"));
  EXPECT_EQ(Rows[11], "");
  EXPECT_EQ(Rows[12], "  Unable to open file BOB.PIX due to error 21");
  EXPECT_EQ(Rows[13], "");
  EXPECT_EQ(Dir.Outcome.ExitCode, 0);
  EXPECT_EQ(Dir.Outcome.ErrorText, "");  // not fatal: the run went on to Escape
}

TEST_F(Entries, ImportRejections) {
  auto Good = FirstTeamBracket();
  // Index counts the 63 picks from 0: 5 is game 6 of round 1, 32 is game 1 of round 2 and 62 is
  // the final.
  auto WithPick = [&](std::size_t Index, const std::string& Pick) {
    auto Picks = Good;
    Picks[Index] = Pick;
    return PixBlock("P", Picks);
  };
  // Rounds 1 to 3 have 32 + 16 + 8 = 56 picks, so the file ends just where round 4 should begin.
  auto Round3Only = PixBlock("P", std::vector<std::string>(Good.begin(), Good.begin() + 56));
  struct Case {
    std::string Bytes;
    std::string At;      // the progress line where it failed
    std::string Winner;  // the line it read there
    bool Accepted;
  } Cases[] = {
      {"", "  In round 1 game 1,", "  with the winner being I/O error processing X.PIX", false},
      {Round3Only, "  In round 4 game 1,", "  with the winner being I/O error processing X.PIX", false},
      {WithPick(0, "Team 01 "), "  In round 1 game 1,", "  with the winner being Team 01", false},
      {WithPick(5, "team 11"), "  In round 1 game 6,", "  with the winner being team 11", false},
      {WithPick(5, "\"Team 11\""), "  In round 1 game 6,", "  with the winner being \"Team 11\"", false},
      {WithPick(32, "Team 02"), "  In round 2 game 1,", "  with the winner being Team 02", false},  // in the field, not picked
      {WithPick(62, "Team 64"), "  In round 6 game 1,", "  with the winner being Team 64", false},
      {PixBlock("P", Good) + "trailing\r\nlines\r\n", "  In round 6 game 1,", "  with the winner being Team 01", true},
      // Names of 255 characters wrap over several rows: only the outcome is checked.
      {std::string(1 << 20, '\0'), "", "", false},
      {std::string(20 << 20, 'x') + "\r\n", "", "", false},
      {"\x1a" + PixBlock("P", Good), "  In round 1 game 1,", "  with the winner being I/O error processing X.PIX", false},
  };
  for (const Case& K : Cases) {
    Rig R;
    // The import checks picks against the field in Results[0], which a Rig does not load from
    // FIELD.DAT.
    for (int I = 1; I <= 64; ++I) R.P.Results[0][I] = TestField()[static_cast<std::size_t>(I - 1)];
    // Both files are written afresh for each case, since an accepted import adds to one and
    // deletes the other.
    WriteFile("TAMBRIX.DAT", "");
    WriteFile("X.PIX", K.Bytes);
    ImportPixFile(R.P, "X.PIX");
    SCOPED_TRACE(R.Text());
    EXPECT_EQ(R.Row(1), "  Processing PIX file X.PIX");
    if (!K.At.empty()) {
      EXPECT_EQ(R.Row(3), K.At);
      EXPECT_EQ(R.Row(5), K.Winner);
    }
    if (K.Accepted) {
      EXPECT_EQ(R.Row(6), "  Player P added to picks file.");
      EXPECT_EQ(ReadFile("TAMBRIX.DAT"), PixBlock("P", Good));
      EXPECT_FALSE(fs::exists("X.PIX"));
    } else {
      if (!K.At.empty()) {
        EXPECT_EQ(R.Row(6).rfind("  This makes no sense to me - rejecting", 0), 0u);
        EXPECT_EQ(R.Row(7), "  Skipping PIX file X.PIX - it is screwed up");
      }
      // A rejected file must leave no partial block in the picks file, and stays on disk itself.
      EXPECT_EQ(fs::file_size("TAMBRIX.DAT"), 0u);
      EXPECT_TRUE(fs::exists("X.PIX"));
    }
  }
}

TEST_F(Entries, ImportWalkAndTheCreateQuestionPerFile) {
  WritePool(0);
  auto Good = FirstTeamBracket();
  WriteFile("A.PIX", PixBlock("Ann", Good));
  WriteFile("b.pix", PixBlock("Bea", Good));
  fs::create_directory("DIR.PIX");
  std::string Keys = "f";
  // The listing order decides which file comes first; answer each question as it comes.
  auto Order = ListPixFiles();
  int Asked = 0;
  for (const auto& Name : Order) {
    // The directory is listed like a file but cannot be read, and costs a key for its pause. Of
    // the two real files, the first gets "n" and the second "y".
    if (Name == "DIR.PIX") Keys += "k";
    else Keys += Asked++ == 0 ? "n\r" : "y\r";
  }
  ProgramRun Run(Keys);
  EXPECT_EQ(Run.Outcome.ExitCode, 0) << Run.Outcome.ErrorText;
  EXPECT_FALSE(Run.P.Running);  // the declined question ends the run after the option
  EXPECT_NE(FindFrame(Run.Keys.Frames, "  Skipping PIX file DIR.PIX - could not open for read").size(), 0u);
  auto Lines = SplitDos(ReadFile("TAMBRIX.DAT"));
  ASSERT_EQ(Lines.size(), 64u);
  // Finds the later of the two real files, wherever the directory stands: with the directory first
  // or in the middle that is Order[2], otherwise Order[1].
  std::string Second = Order[0] == "DIR.PIX" ? Order[2] : (Order[1] == "DIR.PIX" ? Order[2] : Order[1]);
  EXPECT_EQ(Lines[0], Second == "A.PIX" ? "Ann" : "Bea");
  EXPECT_FALSE(fs::exists(Second));
  EXPECT_TRUE(fs::exists(Second == "A.PIX" ? "b.pix" : "A.PIX"));
  int Questions = 0;
  for (const auto& Frame : Run.Keys.Frames)
    if (Frame.find("  Should I try creating a new one?\n") != std::string::npos) ++Questions;
  EXPECT_EQ(Questions, 2);
}

TEST_F(Entries, NoPixFiles) {
  WritePool(0);
  ProgramRun Run("fk\x1b");
  auto Rows = FrameRows(Run.Keys.Frames.at(1));
  EXPECT_EQ(Rows[0], "  Scanning for PIX files in the current directory...");
  EXPECT_EQ(Rows[1], "");
  EXPECT_EQ(Rows[2], "");
  EXPECT_EQ(Rows[3], "  Hit any key to continue ...");
}

TEST_F(Entries, DeletionFailureWarns) {
  // Permission bits do not hold root back, so the deletion would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root may delete from a read-only directory";
  WritePool(0);
  fs::create_directory("ro");
  WriteFile("ro/X.PIX", PixBlock("Ro", FirstTeamBracket()));
  WriteFile("TAMBRIX.DAT", "");
  fs::copy("FIELD.DAT", "ro/FIELD.DAT");
  // The copies must be in place before the write bit goes. Deleting a file needs write permission
  // on its directory, while adding to an existing file needs it only on the file.
  fs::copy("TAMBRIX.DAT", "ro/TAMBRIX.DAT");
  ::chmod("ro", 0555);
  fs::current_path("ro");
  Rig R;
  for (int I = 1; I <= 64; ++I) R.P.Results[0][I] = TestField()[static_cast<std::size_t>(I - 1)];
  ImportPixFile(R.P, "X.PIX");
  EXPECT_EQ(R.Row(7), "WARNING: Unable to delete X.PIX.");
  EXPECT_EQ(R.Row(8), "         Since it has been added to the database,");
  EXPECT_EQ(R.Row(9), "         you should remove it from this directory.");
  // Step out and restore the write bit, or the files inside could not be removed afterwards.
  fs::current_path(Dir);
  ::chmod("ro", 0755);
}

TEST_F(Entries, APicksFileThatCannotBeReadIsNeverEmptied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can read any file";
  WritePool(0);
  WriteFile("TAMBRIX.DAT", "Someone\r\n");
  ::chmod("TAMBRIX.DAT", 0200);
  // Mode 0200 allows writing but not reading, so the open for reading fails while a careless
  // creation would succeed. The script says "y", and the old line must survive even so.
  ProgramRun Run("iy\rk\x1b");
  ::chmod("TAMBRIX.DAT", 0644);
  EXPECT_EQ(ReadFile("TAMBRIX.DAT"), "Someone\r\n");
}

TEST_F(Entries, TheWalkNamesEveryFileItDidNotImport) {
  auto Good = FirstTeamBracket();
  struct Case {
    std::string Name;
    std::vector<std::string> GoodFiles, BadFiles;
    bool PicksFile;  // without one, the create question is answered no: nothing is imported
  };
  std::vector<std::string> ManyBad;
  for (const char* N : {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHOFOXTROT", "GOLFHOTEL", "INDIA", "JULIETT",
                        "KILO", "LIMA", "MIKE", "NOVEMBER", "OSCARPAPA"})
    ManyBad.push_back(std::string(N) + ".PIX");
  const std::vector<Case> Cases = {
      {"all imported", {"ANN.PIX", "bea.pix"}, {}, true},
      {"one bad", {"ANN.PIX"}, {"BAD.PIX"}, true},
      {"many bad, wrapped", {"ANN.PIX", "BEA.PIX"}, ManyBad, true},
      {"a name with blanks", {}, {"MY OWN PICKS.PIX", std::string(90, 'Z') + ".PIX"}, true},
      {"picks file declined", {"ANN.PIX"}, {"BAD.PIX"}, false},
  };
  for (const Case& K : Cases) {
    for (const auto& E : fs::directory_iterator(".")) fs::remove_all(E.path());
    WritePool(0);
    if (K.PicksFile) WriteFile("TAMBRIX.DAT", "");
    for (const auto& N : K.GoodFiles) WriteFile(N, PixBlock(N.substr(0, 3), Good));
    // Team 02 is a valid pick for game 1, so the file fails only when the line for game 2 is
    // missing.
    for (const auto& N : K.BadFiles) WriteFile(N, "Bad\r\nTeam 02\r\n");
    std::vector<std::string> Left;
    // The expected names come from the same listing the option uses, because directory order is
    // not fixed.
    for (const auto& N : ListPixFiles())
      if (!K.PicksFile || std::find(K.BadFiles.begin(), K.BadFiles.end(), N) != K.BadFiles.end()) Left.push_back(N);
    std::string Want = "Not imported (left in this directory):";
    for (std::size_t I = 0; I < Left.size(); ++I) Want += " " + Left[I] + (I + 1 < Left.size() ? "," : "");
    ProgramRun Run(std::string("f") + (K.PicksFile ? "" : "n\r") + "k\x1b");
    if (!K.PicksFile) {
      // The run ends after the option: the summary is the last row repeated on standard error.
      const std::string& Error = Run.Outcome.ErrorText;
      // The text ends in a line end, so the search starts one character before it to find the
      // start of the last line. With a single line, npos + 1 wraps to 0 and takes the whole text.
      EXPECT_EQ(Error.substr(Error.rfind('\n', Error.size() - 2) + 1), "  " + Want + "\n") << Error;
      continue;
    }
    // The last frame is the menu waiting for Escape; the one before it shows the end of the
    // option, at its pause.
    auto Rows = FrameRows(Run.Keys.Frames.at(Run.Keys.Frames.size() - 2));
    auto Pause = std::find(Rows.begin(), Rows.end(), "  Hit any key to continue ...");
    if (Left.empty()) {
      for (const auto& Frame : Run.Keys.Frames) EXPECT_EQ(Frame.find("Not imported"), std::string::npos) << K.Name;
      continue;
    }
    auto First = std::find_if(Rows.begin(), Rows.end(), [](const std::string& Row) { return Row.rfind("  Not imported", 0) == 0; });
    ASSERT_NE(First, Rows.end()) << K.Name << "\n" << Run.Keys.Frames.back();
    EXPECT_EQ(*(First - 1), "") << K.Name;  // below the last file's lines, after an empty line
    ASSERT_NE(Pause, Rows.end());
    std::vector<std::string> Summary(First, Pause - 1);
    std::string Joined;
    for (const auto& Row : Summary) {
      EXPECT_LE(Row.size(), 78u) << K.Name << ": " << Row;
      ASSERT_EQ(Row.rfind("  ", 0), 0u) << Row;
      // Rows break at the blank between two names, so joining them with one blank restores the
      // unwrapped sentence.
      Joined += (Joined.empty() ? "" : " ") + Row.substr(2);
    }
    if (K.Name == "a name with blanks") {
      // A name too long for any row is cut; the one with blanks stays whole on its row.
      auto NoBlanks = [](std::string T) { T.erase(std::remove(T.begin(), T.end(), ' '), T.end()); return T; };
      // The 94-character name cannot fit a row of 78, and its cut adds a blank that was never in
      // the name, so the blanks are left out of the comparison.
      EXPECT_EQ(NoBlanks(Joined), NoBlanks(Want));
      EXPECT_EQ(Summary.size(), 3u);
      EXPECT_TRUE(std::any_of(Summary.begin(), Summary.end(),
                              [](const std::string& Row) { return Row.find("MY OWN PICKS.PIX") != std::string::npos; }));
      continue;
    }
    EXPECT_EQ(Joined, Want) << K.Name;
    // Each row is as full as it can be: the next name would not have fitted.
    for (std::size_t I = 0; I + 1 < Summary.size(); ++I) {
      // Takes the first word of the next row, after its indent of two. If the row has no further
      // blank, the huge length is cut to the rest of the row.
      std::string Next = Summary[I + 1].substr(2, Summary[I + 1].find(' ', 2) - 2);
      EXPECT_GT(Summary[I].size() + 1 + Next.size(), 78u) << K.Name << ": " << Summary[I];
    }
    for (const auto& N : Left) EXPECT_TRUE(fs::exists(N)) << N;
  }
}
