/*
 * Drives the standings (p), game results (g) and all-picks (a) reports through typed keys and
 * compares the files, screen frames and error text they leave behind. Picks63 plays out a bracket
 * to make one entry's picks, Block turns them into the text of an entry, and WriteFixturePool puts
 * five entries with known scores on disk. A test first writes its data files, then types an option
 * and destination through Report or ProgramRun, then reads the output. The working directory, the
 * data files in it and PATH are shared state, so the order of writes and runs within a test
 * matters. Two later tests build random picks and work out the expected report themselves.
 */
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "each_variant.h"
#include "helpers.h"
#include "reports/reports.h"

using Reports = PoolDir;
// The standings and all picks, run with each variant of the pick compare and the cell fill.
using ReportsByVariant = EachVariant;
RUN_FOR_EACH_VARIANT(ReportsByVariant);

namespace {

// Plays the bracket down round by round: 64 teams give 32 winners, who form the field of the next
// round, so All ends with 32+16+8+4+2+1 = 63 names, grouped by round. FirstWins gets the round and
// the game, both counted from 1.
std::vector<std::string> Picks63(bool (*FirstWins)(int, int)) {
  std::vector<std::string> Previous = TestField(), All;
  for (int R = 1; R <= 6; ++R) {
    std::vector<std::string> Winners;
    for (std::size_t I = 0; I < Previous.size(); I += 2)
      Winners.push_back(Previous[I + (FirstWins(R, static_cast<int>(I / 2) + 1) ? 0 : 1)]);
    All.insert(All.end(), Winners.begin(), Winners.end());
    // Later rounds are drawn from the picked winners, not from the real results, so a wrong early
    // pick carries on into the following rounds.
    Previous = Winners;
  }
  return All;
}

// An entry is 64 lines, the name and then the picks, and only that count separates it from the
// next one. Picks is taken by value, so a caller can pass the same list to several blocks.
std::string Block(const std::string& Name, std::vector<std::string> Picks) {
  Picks.insert(Picks.begin(), Name);
  return DosLines(Picks);
}

// One character longer than the 32 that the standings print, so the expected rows use substr(0,
// 32).
const std::string ThirtyThree = "Carol with a name of thirty-three";

// Field, three rounds won by the first team, weights with a negative one, five entries.
void WriteFixturePool() {
  WritePool(3);
  // With three rounds played, a perfect entry scores 32*1 + 16*2 + 8*(-3) = 40. The weights of
  // rounds 4 to 6 must be there but add nothing yet.
  WriteFile("WEIGHTS.DAT", "1\r\n2\r\n-3\r\n4\r\n5\r\n6\r\n");
  auto First = Picks63([](int, int) { return true; });
  auto Second = Picks63([](int, int) { return false; });
  // Quotes around a pick are ignored in scoring, so this entry ties with Alice at 40.
  auto Quoted = First;
  for (auto& Pick : Quoted) Pick = "\"" + Pick + "\"";
  auto Cased = First;
  // Picks are compared with regard to letter case, so this one misses its game and costs the one
  // point of round 1: 40 - 1 = 39.
  Cased[0] = "team 01";
  // Right in all 32 games of round 1, then the second team each time. Team 03 is picked in round 2
  // where Team 01 won, so nothing after round 1 scores and the total stays at 32.
  auto Eve = Picks63([](int R, int) { return R == 1; });
  WriteFile("TAMBRIX.DAT", Block("Alice", First) + Block("\"Bob\"", Second) + Block(ThirtyThree, Quoted) +
                               Block("Dan", Cased) + Block("Eve", Eve));
}

// Runs one report option with the destination typed, then Escape.
ProgramRun Report(char Option, const std::string& Destination) {
  // The k answers the "Hit any key" pause. An empty Destination types just the return, which sends
  // the report to the screen.
  return ProgramRun(std::string(1, Option) + Destination + "\r" + "k\x1b");
}

}  // namespace

TEST_P(ReportsByVariant, StandingsToAFile) {
  WriteFixturePool();
  // Much longer than the report, so any old text left behind its end would make the comparison
  // fail.
  WriteFile("OUT.TXT", std::string(5000, 'z'));  // replaced
  ProgramRun Run = Report('p', "OUT.TXT");
  EXPECT_EQ(Run.Outcome.ExitCode, 0) << Run.Outcome.ErrorText;
  // Entries run from the highest score down, and those with equal scores keep their file order in
  // one group. A blank line goes before each change of score, which is why two of them follow the
  // total: one belongs to the heading, one to the first group.
  EXPECT_EQ(ReadFile("OUT.TXT"), DosLines({"  There are 5 total players.", "", "",
                                            "After round 3 with 40 points:  Alice",
                                            "After round 3 with 40 points:  " + ThirtyThree.substr(0, 32), "",
                                            "After round 3 with 39 points:  Dan", "",
                                            "After round 3 with 32 points:  Eve", "",
                                            "After round 3 with 0 points:  Bob"}));
  auto Prompt = FrameRows(Run.Keys.Frames.at(1));
  EXPECT_EQ(Prompt[0], "");
  EXPECT_EQ(Prompt[1], "  Enter a file name to send report to a file, a device");
  EXPECT_EQ(Prompt[2], "  to send to a device (for example, PRN), or just hit");
  EXPECT_EQ(Prompt[3], "  return to send to report to the screen.");
  EXPECT_EQ(Prompt[4], "");
  EXPECT_EQ(Prompt[5], "  Send report to:");
  // Positions count from 1. The prompt is 17 characters and a space, so typing starts in column 19
  // of row 6, the row held in Prompt[5].
  EXPECT_EQ(Run.Keys.Cursors.at(1), std::make_pair(19, 6));
}

TEST_F(Reports, StandingsToTheScreenScrollOnTheConsole) {
  WriteFixturePool();
  ProgramRun Run = Report('P', "");
  auto Rows = FrameRows(FindFrame(Run.Keys.Frames, "Hit any key"));
  // The report follows on below the prompt: its first line is in Rows[7], so line N of the file
  // version, counted from 0, is in Rows[7 + N].
  EXPECT_EQ(Rows[5], "  Send report to:");
  EXPECT_EQ(Rows[6], "");
  EXPECT_EQ(Rows[7], "  There are 5 total players.");
  EXPECT_EQ(Rows[10], "After round 3 with 40 points:  Alice");
  EXPECT_EQ(Rows[17], "After round 3 with 0 points:  Bob");
  EXPECT_EQ(Rows[19], "  Hit any key to continue ...");
}

TEST_F(Reports, GameResultsToAFile) {
  WriteFixturePool();
  ProgramRun Run = Report('g', "GAMES.TXT");
  std::vector<std::string> Want;
  auto Field = TestField();
  auto Winners = FirstTeamWins(Field, 3);
  std::vector<std::string> Previous = Field;
  for (int R = 1; R <= 3; ++R) {
    Want.insert(Want.end(), {"", "  In round " + std::to_string(R) + " ...", ""});
    for (std::size_t I = 0; I < Winners[R - 1].size(); ++I)
      Want.push_back("  " + Winners[R - 1][I] + " defeated " + Previous[2 * I + 1]);
    // The winners of this round are the opponents of the next, so this must come after the losers
    // have been looked up.
    Previous = Winners[R - 1];
  }
  EXPECT_EQ(ReadFile("GAMES.TXT"), DosLines(Want));
  // With the field alone there is nothing to report, and the file is still made.
  for (const char* Name : {"ROUND1.DAT", "ROUND2.DAT", "ROUND3.DAT"}) fs::remove(Name);
  ProgramRun None = Report('g', "NONE.TXT");
  EXPECT_TRUE(fs::exists("NONE.TXT"));
  EXPECT_EQ(fs::file_size("NONE.TXT"), 0u);
}

TEST_P(ReportsByVariant, AllPicksToAFile) {
  WritePool(0);
  auto First = Picks63([](int, int) { return true; });
  // Changed after the bracket was played out, so Team 01 still appears in the later rounds. At 19
  // characters it fills its cell and leaves no space before Team 03.
  First[0] = "Exactly nineteen ch";  // runs straight into the next cell
  WriteFile("TAMBRIX.DAT", Block("\"Quoted\"", First) + Block("", First));
  ProgramRun Run = Report('a', "PICKS.TXT");
  auto Lines = FrameRows(ReadFile("PICKS.TXT"));
  // Each entry takes 25 lines: a heading and a blank, 8 rows and a blank for round 1, 4 and a
  // blank, 2 and a blank, one row for each of the last three rounds, and three blanks. Two entries
  // make 50.
  ASSERT_EQ(Lines.size(), 50u);
  for (auto& L : Lines) {
    ASSERT_FALSE(L.empty() || L.back() != '\r') << "every line ends with CR LF";
    L.pop_back();
  }
  std::string Stars(25, '*');
  // This heading keeps the quotes around the name, unlike the standings, which print "Bob" without
  // them.
  EXPECT_EQ(Lines[0], Stars + "  \"Quoted\" " + Stars);
  EXPECT_EQ(Lines[1], "");
  EXPECT_EQ(Lines[2], "Exactly nineteen chTeam 03            Team 05            Team 07            ");
  EXPECT_EQ(Lines[9], "Team 57            Team 59            Team 61            Team 63            ");
  EXPECT_EQ(Lines[10], "");
  EXPECT_EQ(Lines[11], "Team 01            Team 05            Team 09            Team 13            ");
  EXPECT_EQ(Lines[15], "");
  EXPECT_EQ(Lines[16], "Team 01            Team 09            Team 17            Team 25            ");
  EXPECT_EQ(Lines[17], "Team 33            Team 41            Team 49            Team 57            ");
  EXPECT_EQ(Lines[18], "");
  EXPECT_EQ(Lines[19], "Team 01            Team 17            Team 33            Team 49            ");
  EXPECT_EQ(Lines[20], "Team 01            Team 33            ");
  EXPECT_EQ(Lines[21], "Team 01            ");
  EXPECT_EQ(Lines[22], "");
  EXPECT_EQ(Lines[24], "");
  // The empty name of the second entry leaves only the two spaces before it and the one after it.
  EXPECT_EQ(Lines[25], Stars + "   " + Stars);
}

TEST_F(Reports, AllPicksWithoutAPicksFileIsNotFatal) {
  WritePool(0);
  ProgramRun Run = Report('A', "EMPTY.TXT");
  // The destination is made before the picks file is found missing, so an empty file stays behind.
  EXPECT_EQ(fs::file_size("EMPTY.TXT"), 0u);
  auto Rows = FrameRows(FindFrame(Run.Keys.Frames, "Hit any key"));
  EXPECT_EQ(Rows[8], "  Unable to open file TAMBRIX.DAT due to error 2");
  EXPECT_EQ(Run.Outcome.ErrorText, "");
  // A short last entry prints with empty cells; Debug announces each entry.
  WriteFile("TAMBRIX.DAT", DosLines({"Short", "Team 01"}));
  ProgramRun Debug("k" "a" "S.TXT\r" "kk\x1b", {"/debug"});
  auto Lines = FrameRows(ReadFile("S.TXT"));
  ASSERT_EQ(Lines.size(), 25u);
  // Team 01 is padded with 12 spaces to 19 columns, and the three missing picks beside it add 3 *
  // 19 = 57 more. The standings treat such a short entry as fatal, while this report prints it.
  EXPECT_EQ(Lines[2], "Team 01" + std::string(12 + 57, ' ') + "\r");
  EXPECT_NE(FindFrame(Debug.Keys.Frames, "  Writing picks for player #0 Short").size(), 0u);
}

TEST_P(ReportsByVariant, StandingsEdgeCases) {
  auto First = Picks63([](int, int) { return true; });
  // Each full entry picks the first team throughout. With weights of 1 and one round played it
  // scores 32.
  auto Full = [&](const std::string& Name) { return Block(Name, First); };
  std::string Many;
  for (int I = 0; I < 300; ++I) Many += Full("P" + std::to_string(I));
  struct Case {
    std::string Picks;
    int Rounds;
    std::vector<std::string> Report;  // empty with Fatal: nothing reported
    std::string Screen;               // a line that must show on the screen
    bool Fatal;
  } Cases[] = {
      {"", 1, {}, "", false},
      {Full("Solo"), 0, {"  There are 1 total players.", "", "After round 0 with 0 points:  Solo"}, "", false},
      {Full("A") + Full("B"), 0, {"  There are 2 total players.", "", "After round 0 with 0 points:  A", "After round 0 with 0 points:  B"}, "", false},
      {Full("A") + DosLines({"B", "Team 01"}), 1, {}, "  Did not find enough picks for player B", true},
      {Full("A") + "\r\n", 1, {}, "  Did not find enough picks for player", true},
      {Full("A") + "\x1a garbage after the end mark", 1, {"  There are 1 total players.", "", "", "After round 1 with 32 points:  A"}, "", false},
      // A name line of 5 MiB is read as its first 32 characters.
      {Full(std::string(5 << 20, 'x')) + Full("B"), 1,
       {"  There are 2 total players.", "", "", "After round 1 with 32 points:  " + std::string(32, 'x'), "After round 1 with 32 points:  B"}, "", false},
      {Full("A") + std::string(3000, '\x01') + "\r\n", 1, {}, "  Did not find enough picks for player ☺☺☺☺", true},
  };
  for (const Case& K : Cases) {
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    // The process was standing in the directory just removed. Without entering the new one, the
    // relative file names below would not resolve.
    fs::current_path(Dir);
    WritePool(K.Rounds);
    WriteFile("WEIGHTS.DAT", DosLines({"1", "1", "1", "1", "1", "1"}));
    WriteFile("TAMBRIX.DAT", K.Picks);
    WriteFile("OUT.TXT", "old report");
    ProgramRun Run = Report('p', "OUT.TXT");
    if (K.Fatal) {
      // Scoring comes before the destination is asked for, so a bad picks file leaves an existing
      // report as it was. The checks on ErrorText below look for the message and for the absence
      // of the prompt.
      EXPECT_EQ(ReadFile("OUT.TXT"), "old report");  // never truncated when scoring failed
      EXPECT_NE(Run.Outcome.ErrorText.find(K.Screen), std::string::npos) << Run.Outcome.ErrorText;
      EXPECT_NE(Run.Outcome.ErrorText.find("  This indicates a fatal error in your TAMBRIX.DAT file"), std::string::npos);
      EXPECT_EQ(Run.Outcome.ErrorText.find("Send report to"), std::string::npos);
    } else {
      EXPECT_EQ(ReadFile("OUT.TXT"), K.Report.empty() ? "" : DosLines(K.Report));
      EXPECT_EQ(Run.Outcome.ErrorText, "");
    }
  }
  // Uses the directory left by the last case, with its one round and weights of 1, so each of the
  // 300 players has 32 points.
  WriteFile("TAMBRIX.DAT", Many);
  ProgramRun Big = Report('p', "BIG.TXT");
  auto Lines = FrameRows(ReadFile("BIG.TXT"));
  // The total line and two blanks come first, then one group of 300 players without blanks between
  // them: 3 + 300 = 303.
  ASSERT_EQ(Lines.size(), 303u);
  EXPECT_EQ(Lines[0], "  There are 300 total players.\r");
  EXPECT_EQ(Lines[3], "After round 1 with 32 points:  P0\r");
  EXPECT_EQ(Lines[302], "After round 1 with 32 points:  P299\r");
}

TEST_F(Reports, StandingsNeedWeightsAndPicks) {
  WritePool(1);
  ProgramRun NoWeights = Report('p', "X");
  // Neither weights nor picks exist here, and the message about the weights is the one that must
  // appear. The next run has weights and gets as far as the picks.
  EXPECT_NE(NoWeights.Outcome.ErrorText.find("  You must go through the weights option before using this option."), std::string::npos);
  WriteFile("WEIGHTS.DAT", DosLines({"1", "1", "1", "1", "1", "1"}));
  ProgramRun NoPicks = Report('p', "X");
  EXPECT_EQ(NoPicks.Outcome.ErrorText, "  Not able to open file containing picks.\n  You must enter at least one entry before using this option.\n");
  // Both runs stopped before opening their destination.
  EXPECT_FALSE(fs::exists("X"));
}

TEST_P(ReportsByVariant, PointsAreSummedIn32Bits) {
  WritePool(6);
  WriteFile("WEIGHTS.DAT", DosLines({"32767", "32767", "32767", "32767", "32767", "32767"}));
  WriteFile("TAMBRIX.DAT", Block("Max", Picks63([](int, int) { return true; })));
  ProgramRun Run = Report('p', "OUT");
  // 63 right picks at 32767 each make 63 * 32767 = 2064321, far past what 16 bits can hold, though
  // each weight alone fits.
  EXPECT_EQ(ReadFile("OUT"), DosLines({"  There are 1 total players.", "", "", "After round 6 with 2064321 points:  Max"}));
}

TEST_F(Reports, Synonyms) {
  WritePool(1);
  struct Case {
    std::string File;
    std::set<std::string> Words;
  } Cases[] = {
      {"", {"defeated"}},
      {"beat\r\n", {"beat"}},
      {"beat\r\nedged\r\n", {"beat", "edged"}},
      {"beat\r\n\r\n", {"beat", ""}},
      {"a synonym of thirty characters\r\n", {"a synonym of thirty char"}},
  };
  for (const Case& K : Cases) {
    if (K.File.empty()) fs::remove("SYNONYMS.DAT");
    else WriteFile("SYNONYMS.DAT", K.File);
    Rig R;
    // A fixed seed makes the draws repeatable. 200 of them are enough for both words of a two-word
    // file to turn up.
    R.P.Random.seed(7);
    LoadSynonyms(R.P);
    std::set<std::string> Seen;
    for (int I = 0; I < 200; ++I) Seen.insert(DefeatedWord(R.P));
    EXPECT_EQ(Seen, K.Words) << K.File;
  }
  std::string Lines;
  for (int I = 1; I <= 300; ++I) Lines += "w" + std::to_string(I) + "\r\n";
  WriteFile("SYNONYMS.DAT", Lines);
  Rig R;
  R.P.Random.seed(11);
  LoadSynonyms(R.P);
  // Only the first 256 of the 300 lines are kept; the draws below must reach w256 but not w257.
  EXPECT_EQ(R.P.SynonymCount, 256);
  std::set<std::string> Seen;
  for (int I = 0; I < 20000; ++I) Seen.insert(DefeatedWord(R.P));
  EXPECT_EQ(Seen.size(), 256u);
  EXPECT_TRUE(Seen.count("w256"));
  EXPECT_FALSE(Seen.count("w257"));
  // An empty synonym leaves two spaces between the teams.
  WriteFile("SYNONYMS.DAT", "\r\n");
  ProgramRun Run = Report('g', "G.TXT");
  EXPECT_NE(ReadFile("G.TXT").find("  Team 01  Team 02\r\n"), std::string::npos);
}

TEST_F(Reports, AReportNeverReplacesThePoolsOwnFiles) {
  WriteFixturePool();
  WriteFile("ANN.PIX", "waiting\r\n");
  const std::string Before = ReadFile("TAMBRIX.DAT");
  // Each refused name brings the prompt back, so the keys simply go on with the next name until
  // OK.TXT is accepted. The ./ in front checks that another spelling of the path is still
  // recognised as the pool's file.
  ProgramRun Run(std::string("p") + "./TAMBRIX.DAT\r" + "ANN.PIX\r" + "FIELD.DAT\r" + "OK.TXT\r" + "k\x1b");
  EXPECT_EQ(ReadFile("TAMBRIX.DAT"), Before);
  EXPECT_EQ(ReadFile("ANN.PIX"), "waiting\r\n");
  EXPECT_EQ(ReadFile("FIELD.DAT"), DosLines(TestField()));
  EXPECT_NE(ReadFile("OK.TXT").find("  There are 5 total players."), std::string::npos);
  auto Rows = FrameRows(FindFrame(Run.Keys.Frames, "./TAMBRIX.DAT holds"));
  EXPECT_EQ(Rows[8], "  ./TAMBRIX.DAT holds this pool's data; a report never replaces it.");
  EXPECT_EQ(Rows[9], "  Try again, or just hit return to send report to screen");
}

TEST_F(Reports, DestinationErrorsAndDevices) {
  WritePool(1);
  // The first name fails because its directory does not exist, and the prompt returns for the
  // second. NUL is taken as a device, so no file of that name is made.
  ProgramRun Run(std::string("g") + "no/such/dir/r.txt\r" + "NUL\r" + "k\x1b");
  auto Rows = FrameRows(FindFrame(Run.Keys.Frames, "Try again"));
  EXPECT_EQ(Rows[6], "");
  EXPECT_EQ(Rows[7], "");
  EXPECT_EQ(Rows[8], "  Unable to open file no/such/dir/r.txt due to error 2");
  EXPECT_EQ(Rows[9], "  Try again, or just hit return to send report to screen");
  EXPECT_EQ(Rows[10], "");
  EXPECT_EQ(Rows[11], "");
  EXPECT_EQ(Rows[12], "  Enter a file name to send report to a file, a device");
  EXPECT_EQ(Rows[16], "  Send report to:");
  EXPECT_FALSE(fs::exists("NUL"));
  // Device names are recognised in lower case too, and con sends the report to the screen.
  ProgramRun Con = Report('g', "con");
  EXPECT_FALSE(fs::exists("con"));
  EXPECT_NE(FindFrame(Con.Keys.Frames, "  Team 63 defeated Team 64").size(), 0u);
}

namespace {
// Puts a stand-in lp first on PATH that copies what it is sent to a file.
struct FakeSpooler {
  // Initialised before the constructor body runs, so it holds PATH as it was before the change.
  std::string OldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Needs the test directory as the working directory, where bin is made. The old PATH stays
  // behind bin, since the scripts themselves call cat and dirname.
  explicit FakeSpooler(const std::string& Script) {
    fs::create_directory("bin");
    WriteFile("bin/lp", "#!/bin/sh\n" + Script);
    ::chmod("bin/lp", 0755);
    ::setenv("PATH", ((fs::current_path() / "bin").string() + ":" + OldPath).c_str(), 1);
  }
  ~FakeSpooler() { ::setenv("PATH", OldPath.c_str(), 1); }
};
}  // namespace

TEST_F(Reports, PrinterGetsTheReportUnchanged) {
  WriteFixturePool();
  // The added name has bytes above 0x7F. They must reach the printer as they stand, not converted
  // as text for the screen is.
  WriteFile("TAMBRIX.DAT", ReadFile("TAMBRIX.DAT") + Block("Zo\x82 \xe9\xb3", Picks63([](int, int) { return true; })));
  {
    FakeSpooler Lp("cat > \"$(dirname \"$0\")/printed\"; echo \"$#\" > \"$(dirname \"$0\")/args\"\n");
    ProgramRun Run = Report('p', "prn");
    EXPECT_EQ(Run.Outcome.ExitCode, 0) << Run.Outcome.ErrorText;
    // The same report sent to a file, to be compared with the printed copy byte for byte.
    Report('p', "STAND.TXT");
  }
  EXPECT_EQ(ReadFile("bin/printed"), ReadFile("STAND.TXT"));
  EXPECT_NE(ReadFile("bin/printed").find("points:  Zo\x82 \xe9\xb3\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("bin/args"), "0\n");  // the typed name never reaches the spooler
  {
    FakeSpooler Failing("cat >/dev/null; exit 4\n");
    ProgramRun Run = Report('p', "LPT1");
    EXPECT_NE(FindFrame(Run.Keys.Frames, "  The print spooler lp failed with status 4").size(), 0u);
  }
  {
    FakeSpooler Missing("");
    // The constructor always writes a script, so it has to be removed again. PATH is then cut down
    // to bin alone, or an lp installed on the machine would be found.
    fs::remove("bin/lp");
    ::setenv("PATH", (fs::current_path() / "bin").string().c_str(), 1);  // no lp anywhere
    // After PRN fails, the empty line sends the report to the screen instead.
    ProgramRun Run(std::string("p") + "PRN\r" + "\r" + "k\x1b");
    auto Rows = FrameRows(FindFrame(Run.Keys.Frames, "Try again"));
    EXPECT_EQ(Rows[8], "  Unable to open file PRN due to error 2");
    EXPECT_EQ(Rows[9], "  Try again, or just hit return to send report to screen");
  }
}

// With SIGPIPE ignored, writing to a pipe that lp has closed fails with an error the writer can
// handle. By default the signal would end the process.
TEST_F(Reports, PrinterMessagesSayWhatHappened) {
  ::signal(SIGPIPE, SIG_IGN);  // as the program's main() does
  WriteFixturePool();
  const std::string Failed = "  The print spooler lp failed with status 1; the report may not have been";
  struct Case {
    std::string Name, Script;
    char Option;
    std::vector<std::string> Rows;  // from row 8, below the empty line after the typed name
  };
  const std::vector<Case> Cases = {
      {"accepted", "cat > /dev/null; echo 'request id is Office-17 (1 file(s))'\n", 'p',
       {"  Sent to the printer.", "  lp's request id: Office-17", "", "  Hit any key to continue ..."}},
      {"accepted silently", "cat > /dev/null\n", 'g', {"  Sent to the printer.", "", "  Hit any key to continue ..."}},
      {"refused after reading",
       "cat > /dev/null; echo 'lp: Error - the printer or class does not exist, and the request could not be "
       "accepted for printing.' >&2; exit 1\n",
       'p',
       {Failed, "  printed.", "  lp: Error - the printer or class does not exist, and the request could not",
        "  be accepted for printing.", ""}},
      // lp stops reading at once; the report is larger than a pipe holds, so writing it
      // meets a closed pipe: that is lp's refusal, not a run-time stop.
      {"refused without reading", "exec 0<&-; echo 'lp: Error - no default destination available.' >&2; exit 1\n", 'a',
       {Failed, "  printed.", "  lp: Error - no default destination available.", ""}},
  };
  std::string Many;
  // Makes 155 entries in all. In the all-picks report each takes over 1200 bytes for its 63 cells
  // of 19, so the whole is close to 200 KB, well above the usual 64 KiB of a Linux pipe.
  for (int I = 0; I < 150; ++I) Many += Block("Player " + std::to_string(I), Picks63([](int, int) { return true; }));
  WriteFile("TAMBRIX.DAT", ReadFile("TAMBRIX.DAT") + Many);
  for (const Case& K : Cases) {
    FakeSpooler Lp(K.Script);
    ProgramRun Run = Report(K.Option, "prn");
    EXPECT_EQ(Run.Outcome.ExitCode, 0) << K.Name << ": " << Run.Outcome.ErrorText;
    auto Rows = FrameRows(FindFrame(Run.Keys.Frames, "Hit any key"));
    EXPECT_EQ(Rows[5], "  Send report to: prn");
    EXPECT_EQ(Rows[6], "");
    // Rows counts from 0 and the message from 1, so Rows[7] is reported as row 8.
    for (std::size_t I = 0; I < K.Rows.size(); ++I) EXPECT_EQ(Rows[7 + I], K.Rows[I]) << K.Name << " row " << 8 + I;
  }
  // No lp at all: the standard lines, then what is missing and where it comes from.
  FakeSpooler Missing("");
  fs::remove("bin/lp");
  ::setenv("PATH", (fs::current_path() / "bin").string().c_str(), 1);
  ProgramRun Run(std::string("p") + "PRN\r" + "NUL\r" + "k\x1b");
  auto Rows = FrameRows(FindFrame(Run.Keys.Frames, "Try again"));
  EXPECT_EQ(Rows[8], "  Unable to open file PRN due to error 2");
  EXPECT_EQ(Rows[9], "  Try again, or just hit return to send report to screen");
  EXPECT_EQ(Rows[10], "  The print spooler `lp` is missing (Debian: cups-client installs it).");
  EXPECT_EQ(Rows[11], "");
}

namespace {

// A field whose winners (the first team of every game, three rounds) include names of
// 1, 15, 16, 17 and 19 characters and inner quotes, so that picks are compared across
// every length the standings handle specially.
std::vector<std::string> OddField() {
  auto Field = TestField();
  const char* Odd[] = {"X", "Fifteen chars 1", "Sixteen chars 01", "Seventeen chars 1", "Nineteen Characters",
                       "O\"Neil", "Team \"7\" Sharp", "Nineteen Characterz"};
  // Puts one name in each block of 8 teams, at offset 0, 2 or 4 in turn: K = 2 gives 16 + 4 = 20.
  // Even offsets are first teams, so each name wins at least round 1. Offset 2 goes out in round
  // 2, offset 4 in round 3, and offset 0 wins all three.
  for (int K = 0; K < 8; ++K) Field[static_cast<std::size_t>(K * 8 + (K % 3) * 2)] = Odd[K];
  return Field;
}

// A pick line made from a winner or a loser: the text itself, quoted, cut, lengthened,
// other letter cases, empty, quotes alone.
std::string PickVariant(std::mt19937& Random, const std::string& Winner, const std::string& Other) {
  // Three times in four the text starts from the winner, so that many lines score and the rest
  // come close or miss.
  const std::string& W = Random() % 4 ? Winner : Other;
  switch (Random() % 12) {
    case 0: return "\"" + W + "\"";
    case 1: return "\"" + W;
    case 2: return W + "\"";
    case 3: return W.empty() ? "" : W.substr(0, W.size() - 1);
    case 4: return W + " ";
    case 5: return W + std::string(1 + Random() % 12, 'z');  // cut at 19 characters when read
    case 6: return "";
    case 7: return Random() % 2 ? "\"\"" : "\"";
    case 8: {
      std::string L = W;
      for (char& Ch : L) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
      return L;
    }
    case 9: return "\"\"" + W + "\"";
    default: return W;
  }
}

}  // namespace

// Every kind of pick line scores exactly when its first 19 characters, less one quote at
// each end, are the winner's name, whatever its length, line ends or place in the file.
TEST_P(ReportsByVariant, StandingsScoreEveryKindOfPickLine) {
  const auto Field = OddField();
  WriteFile("FIELD.DAT", DosLines(Field));
  const auto Winners = FirstTeamWins(Field, 3);
  for (int R = 1; R <= 3; ++R) WriteFile("ROUND" + std::to_string(R) + ".DAT", DosLines(Winners[R - 1]));
  WriteFile("WEIGHTS.DAT", DosLines({"1", "2", "4", "8", "16", "32"}));
  const int Weights[] = {0, 1, 2, 4, 8, 16, 32};
  // States the rule apart from the program: cut to 19 first, then drop one quote at each end. The
  // order matters: "Seventeen chars 1" in quotes is 19 long and still matches, but a quoted name
  // of 19 loses its last character and its closing quote to the cut, and does not.
  auto Unquoted = [](std::string L) {
    L = L.substr(0, 19);
    if (!L.empty() && L.front() == '"') L.erase(0, 1);
    if (!L.empty() && L.back() == '"') L.pop_back();
    return L;
  };
  std::mt19937 Random(11);
  std::string Picks;
  std::vector<std::pair<int, std::string>> Scores;  // in file order
  const int Entries = 2000;  // well past one read buffer
  for (int E = 0; E < Entries; ++E) {
    std::vector<std::string> Lines{"E" + std::to_string(E)};
    int Points = 0;
    for (int R = 1; R <= 6; ++R)
      for (int G = 0; G < (64 >> R); ++G) {
        // Rounds 4 to 6 have no winner, so an empty pick there would equal the empty Winner. The
        // test on R below keeps it from scoring.
        const std::string Winner = R <= 3 ? Winners[R - 1][static_cast<std::size_t>(G)] : "";
        const std::string Line = PickVariant(Random, Winner, Field[Random() % 64]);
        if (R <= 3 && Unquoted(Line) == Winner) Points += Weights[R];  // unplayed rounds earn nothing
        Lines.push_back(Line);
      }
    for (std::size_t I = 0; I < Lines.size(); ++I) {
      // CR LF, LF, or CR alone where the next line is not empty (CR then LF would pair).
      const bool NextEmpty = I + 1 < Lines.size() ? Lines[I + 1].empty() : true;
      const unsigned Kind = Random() % 3;
      Picks += Lines[I] + (Kind == 0 ? "\r\n" : Kind == 1 || NextEmpty ? "\n" : "\r");
    }
    Scores.emplace_back(Points, Lines[0]);
  }
  WriteFile("TAMBRIX.DAT", Picks + "\x1a");
  // The sort must be stable, because players with equal points are listed in file order.
  std::stable_sort(Scores.begin(), Scores.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
  std::vector<std::string> Expected{"  There are " + std::to_string(Entries) + " total players.", ""};
  for (std::size_t I = 0; I < Scores.size(); ++I) {
    // The first score is compared with 0, so a leading group of 0 points would get no extra blank
    // line.
    if (Scores[I].first != (I == 0 ? 0 : Scores[I - 1].first)) Expected.push_back("");
    Expected.push_back("After round 3 with " + std::to_string(Scores[I].first) + " points:  " + Scores[I].second);
  }
  ProgramRun Run = Report('p', "OUT.TXT");
  EXPECT_EQ(Run.Outcome.ExitCode, 0) << Run.Outcome.ErrorText;
  EXPECT_EQ(ReadFile("OUT.TXT"), DosLines(Expected));
}

// The all-picks report puts every pick, of any length, in a cell of exactly 19 columns.
TEST_P(ReportsByVariant, AllPicksCellsForEveryPickLength) {
  WritePool(0);
  std::mt19937 Random(12);
  std::string Picks, Expected;
  const std::string Stars(25, '*');
  for (int E = 0; E < 300; ++E) {
    std::vector<std::string> Lines{"Entry " + std::to_string(E)};
    for (int K = 0; K < 63; ++K) {
      std::string Pick;
      // N is drawn once, from 0 to 30, so picks fall on both sides of the 19 column limit. The
      // characters run from space to tilde, quotes included, which this report prints as they are.
      for (std::size_t N = Random() % 31; Pick.size() < N;) Pick += static_cast<char>(' ' + Random() % 95);
      Lines.push_back(Pick);
    }
    Picks += DosLines(Lines);
    // Builds one row from Count picks starting at From. Lines[0] is the name, so picks are
    // numbered from 1.
    auto Cells = [&](int From, int Count) {
      std::string Row;
      for (int K = From; K < From + Count; ++K) {
        const std::string Cut = Lines[static_cast<std::size_t>(K)].substr(0, 19);
        Row += Cut + std::string(19 - Cut.size(), ' ');
      }
      return Row + "\r\n";
    };
    Expected += Stars + "  " + Lines[0] + " " + Stars + "\r\n\r\n";
    int Pick = 1;
    // Rounds 1 to 3 fill 8, 4 and 2 rows of four: picks 1 to 32, 33 to 48 and 49 to 56. Pick moves
    // on by 4 per row and ends at 57, where the rows for the last three rounds begin.
    for (int Rows : {8, 4, 2}) {
      for (int K = 0; K < Rows; ++K, Pick += 4) Expected += Cells(Pick, 4);
      Expected += "\r\n";
    }
    Expected += Cells(57, 4) + Cells(61, 2) + Cells(63, 1) + "\r\n\r\n\r\n";
  }
  WriteFile("TAMBRIX.DAT", Picks);
  ProgramRun Run = Report('a', "PICKS.TXT");
  EXPECT_EQ(Run.Outcome.ExitCode, 0) << Run.Outcome.ErrorText;
  EXPECT_EQ(ReadFile("PICKS.TXT"), Expected);
}
