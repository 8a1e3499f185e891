// tambrix-outlook as a whole: the real binary on pools written to a temporary directory.
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "helpers.h"
#include "outlook/outlook.h"

namespace {

using Json = nlohmann::json;

// Code is the exit status, or -1 when the shell itself did not exit normally. Out and Err hold all
// that was written to the two streams, so a test can compare a message byte for byte.
struct Ran {
  int Code;
  std::string Out, Err;
};

// Makes one shell word of any text without a null byte. Inside single quotes the shell treats
// nothing as special, so the one character needing care is the quote itself: it closes the word,
// adds an escaped quote and opens the word again. Thus it's becomes 'it'\''s', and an empty string
// becomes '' and stays an argument.
std::string Quote(const std::string& S) {
  std::string Q = "'";
  for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

// Runs a shell command line in the current directory, capturing both streams.
Ran Shell(const std::string& Command, const std::string& Input = "") {
  // Input comes from a file even when it is empty, so a program that reads standard input meets
  // end of file at once and does not wait on the terminal of the test run.
  WriteFile("stdin.txt", Input);
  // The redirections are appended to the text, so they bind to the last command in it. A pipeline
  // whose earlier parts must be captured too has to be wrapped in braces by the caller, while
  // settings put before the last command, such as a ulimit, still hold for it.
  int Status = std::system((Command + " < stdin.txt > stdout.txt 2> stderr.txt").c_str());
  Ran R{WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadFile("stdout.txt"), ReadFile("stderr.txt")};
  // The three files sit in the current directory, which is often the pool itself. They are removed
  // before returning so that tests which list the directory or copy a pool do not find them.
  fs::remove("stdin.txt");
  fs::remove("stdout.txt");
  fs::remove("stderr.txt");
  return R;
}

// Runs in the current directory, so relative names in Args, and the pool when -C is not given, are
// taken from there. Quoting keeps names with spaces or brackets, such as Entry 1 [101], as one
// argument.
Ran Outlook(const std::vector<std::string>& Args) {
  std::string Command = TAMBRIX_OUTLOOK_BINARY;
  for (const auto& A : Args) Command += " " + Quote(A);
  return Shell(Command);
}

// Takes its arguments by value because it adds the format to them; callers leave --format out. A
// failed run is recorded but does not stop here: parsing then throws if the output is not JSON,
// which ends the test as a failure too.
Json OutlookJson(std::vector<std::string> Args) {
  Args.push_back("--format");
  Args.push_back("json");
  Ran R = Outlook(Args);
  EXPECT_EQ(R.Code, 0) << R.Err;
  return Json::parse(R.Out);
}

struct PoolShape {
  // From 0 to 6: this many round files are written. The games left follow from it: after R rounds
  // 64 >> R teams remain, which need one game fewer than their number. With 4 rounds that is 3
  // games and 8 outcomes, with none it is 63 games.
  int Rounds;
  int Entries;
  // One weight a round, first round first. Zero and negative weights are used by some tests, so
  // points may go down as well as up.
  std::array<int, 6> Weights;
  // The same seed gives the same pool on any platform: the standard fixes the output of mt19937,
  // and the code below takes remainders of it and uses no library distribution, whose results may
  // differ. Adding or moving a draw changes the pools of the tests that use this.
  std::uint32_t Seed;
  bool SharedName = false;  // two teams of the field share a name
};

// A random but consistent pool in directory Dir: every entry a whole bracket, some picks
// quoted, in the wrong case or naming no team, and every fifth entry the same bracket.
void WriteRandomPool(const fs::path& Dir, const PoolShape& S) {
  fs::create_directories(Dir);
  std::mt19937 Random(S.Seed);
  std::vector<std::string> Field = TestField();
  // Slots 4 and 5 meet in round 1, so there both sides of one game have the same name. Slots 33
  // and 40 lie in different groups of eight and can first meet in round 4.
  if (S.SharedName) Field[5] = Field[4], Field[40] = Field[33];
  // Plays a whole tournament by coin flips and returns the winning slots of all rounds in one
  // list: 32 of round 1, then 16, 8, 4, 2 and 1, together 63. Winners are drawn from the winners
  // of the round before, so a bracket cannot contradict itself.
  auto Bracket = [&] {
    std::vector<int> Previous(64), Out;
    for (int I = 0; I < 64; ++I) Previous[I] = I;
    while (Previous.size() > 1) {
      std::vector<int> Next;
      for (std::size_t I = 0; I < Previous.size(); I += 2) Next.push_back(Previous[I + Random() % 2]);
      Out.insert(Out.end(), Next.begin(), Next.end());
      Previous = Next;
    }
    return Out;
  };
  WriteFile((Dir / "FIELD.DAT").string(), DosLines(Field));
  const std::vector<int> Results = Bracket();
  // At is where round R begins in the flat list. The step adds the size of round R before R goes
  // up, so the rounds begin at 0, 32, 48, 56, 60 and 62; swapping the two parts of the step would
  // misplace all rounds after the first.
  for (int R = 1, At = 0; R <= S.Rounds; At += 64 >> R, ++R) {
    std::vector<std::string> Lines;
    for (int G = 0; G < (64 >> R); ++G) Lines.push_back(Field[Results[At + G]]);
    WriteFile((Dir / ("ROUND" + std::to_string(R) + ".DAT")).string(), DosLines(Lines));
  }
  std::vector<std::string> Weights;
  for (int W : S.Weights) Weights.push_back(std::to_string(W));
  WriteFile((Dir / "WEIGHTS.DAT").string(), DosLines(Weights));
  // Shared by entries 0, 5, 10 and so on, which gives the pool ties. The picks are spoilt
  // separately for each entry further down, so two entries with this bracket may still differ in a
  // few lines.
  const std::vector<int> Common = Bracket();
  std::string Picks;
  for (int E = 0; E < S.Entries; ++E) {
    // The number in brackets is the tiebreak guess. It runs from 100 to 136 and then repeats, so
    // entry 7 is named Entry 7 [107] and entry 37 has the same guess as entry 0. The entry number
    // keeps the names distinct, which OptionP() relies on.
    std::vector<std::string> Lines{"Entry " + std::to_string(E) + " [" + std::to_string(100 + E % 37) + "]"};
    const std::vector<int> B = E % 5 == 0 ? Common : Bracket();
    for (int Slot : B) {
      std::string Pick = Field[Slot];
      // One pick in forty on average falls to each of the three kinds below, and the rest stay as
      // they are. The wrong case is made by replacing the first four letters, so the names of the
      // field must begin with Team.
      const unsigned Kind = Random() % 40;
      if (Kind == 0) Pick = "\"" + Pick + "\"";
      else if (Kind == 1) Pick = "team" + Pick.substr(4);
      else if (Kind == 2) Pick = "Nobody";
      Lines.push_back(Pick);
    }
    // An entry is 64 lines: its name and 63 picks. Several tests step through the picks file by
    // this count.
    Picks += DosLines(Lines);
  }
  WriteFile((Dir / "TAMBRIX.DAT").string(), Picks);
}

// The underscore is needed: inside a fixture class called Outlook, that name would mean the class
// and hide the function Outlook() which the tests call.
class Outlook_ : public PoolDir {};

// ---------------------------------------------------------------- points against option P

// Points by name from option P's report of the real menu program run headless.
std::map<std::string, long> OptionP(const fs::path& Dir) {
  // The working directory belongs to the whole process, so it is put back before returning;
  // callers go on using relative names of their own.
  const fs::path Here = fs::current_path();
  fs::current_path(Dir);
  // The adjacent literals join into one string of key presses. The name up to the carriage return
  // is the report file that is read back below.
  Ran R = Shell(TAMBRIX_BINARY, "p" "REPORT.TXT\r" "k" "\x1b");
  EXPECT_EQ(R.Code, 0) << R.Err;
  std::map<std::string, long> Points;
  std::stringstream Report(ReadFile("REPORT.TXT"));
  // The first group is the points with their sign, the second the name. The carriage return must
  // be in the pattern: getline takes off the line feed alone, the dot does not match a carriage
  // return, and the whole line has to match.
  const std::regex Line("After round [0-9] with (-?[0-9]+) points:  (.*)\r");
  std::string Text;
  while (std::getline(Report, Text)) {
    std::smatch M;
    // Keyed by name, so two entries of one name would leave a single value here. Callers compare
    // the size of the map with the number of entries to see that no line was lost.
    if (std::regex_match(Text, M, Line)) Points[M[2]] = std::stol(M[1]);
  }
  fs::remove("REPORT.TXT");
  fs::current_path(Here);
  return Points;
}

// Uses the menu program as the reference: it scores each random pool through OptionP(), and the
// JSON of the status command must agree for every entry. The shapes cover an early, a middle and a
// finished tournament, zero and negative weights, a field with shared names, and equal weights
// that give many ties.
TEST_F(Outlook_, PointsAndRanksAreThoseOfOptionP) {
  const PoolShape Shapes[] = {
      {1, 3000, {1, 2, 3, 4, 5, 6}, 11},
      {3, 2500, {3, -2, 0, 7, -1, 2}, 12, true},
      {6, 2000, {1, 1, 1, 1, 1, 1}, 13},
  };
  for (const PoolShape& S : Shapes) {
    const fs::path Pool = Dir / ("pool" + std::to_string(S.Seed));
    WriteRandomPool(Pool, S);
    const auto Expected = OptionP(Pool);
    ASSERT_EQ(Expected.size(), static_cast<std::size_t>(S.Entries));
    // Points, ranks and max possible are exact whatever the budget leaves of the statuses.
    // On one thread the picks file is read in many parts, each taken in while the next is
    // read.
    const Json J = OutlookJson({"-C", Pool.string(), "status", "--budget", "0.5", "--threads", "1"});
    EXPECT_EQ(J["pool"]["round"], S.Rounds);
    ASSERT_EQ(J["entries"].size(), Expected.size());
    for (const Json& E : J["entries"]) {
      const std::string Name = E["name"];
      EXPECT_EQ(E["points"].get<long>(), Expected.at(Name)) << Name;
      // Counts the entries with strictly more points, so equal entries share a rank and the next
      // rank is skipped: points 9, 7, 7 and 4 rank 1, 2, 2 and 4.
      long Above = 0;
      for (const auto& [Other, Points] : Expected) Above += Points > E["points"].get<long>();
      EXPECT_EQ(E["rank"].get<long>(), Above + 1) << Name;
      EXPECT_GE(E["max_possible"].get<long>(), E["points"].get<long>() - (S.Weights[3] < 0 ? 1000 : 0));
    }
  }
}

// A status the budget cuts short says on standard error how many entries it left unknown
// (the exit status stays 0); one that decides every entry says nothing there.
TEST_F(Outlook_, StatusCutShortSaysHowManyAreUnknown) {
  const fs::path Pool = Dir / "pool";
  // After one round 31 games are left, over two thousand million outcomes for 20000 entries, so a
  // budget of a thousandth of a second is meant to run out long before the statuses are settled.
  WriteRandomPool(Pool, {1, 20000, {1, 2, 3, 4, 5, 6}, 31});
  const Ran Cut = Outlook({"-C", Pool.string(), "status", "--budget", "0.001", "--format", "json"});
  ASSERT_EQ(Cut.Code, 0) << Cut.Err;
  const Json J = Json::parse(Cut.Out);
  long Unknown = 0;
  for (const Json& E : J["entries"]) Unknown += E["status"] == "unknown";
  // Without at least one unknown entry the run was not cut short, and the message checked next
  // would have nothing to count.
  ASSERT_GT(Unknown, 0);
  EXPECT_EQ(Cut.Err, "tambrix-outlook: " + std::to_string(Unknown) +
                         " entries undecided within --budget 0.001 (status unknown); a larger --budget decides them\n");
  const Ran Whole = Outlook({"-C", Pool.string(), "status", "--budget", "600", "--format", "json"});
  ASSERT_EQ(Whole.Code, 0);
  EXPECT_EQ(Whole.Err, "");
}

// A picks file of whole entries is laid out and read on every thread; one with a Ctrl-Z
// in it (or anything else not plain) is read from the start by one reader. Both give the
// same table, the same names or checks of them, and the same fingerprint, also where the
// entries end with a whole run of them (512 an entry run).
TEST_F(Outlook_, PicksReadOnEveryThreadAsByOneReader) {
  // 1100 entries make two whole runs of 512 and a rest of 76; 1024 make two whole runs and no
  // rest, the case where an end is easily miscounted.
  for (const int Entries : {1100, 1024})
    for (const NameLines Names : {NameLines::Now, NameLines::Later}) {
      SCOPED_TRACE(Entries);
      WriteRandomPool(Dir, {2, Entries, {1, 2, 3, 4, 5, 6}, 78});
      const std::string Picks = ReadFile("TAMBRIX.DAT");
      OutlookOptions O;
      O.Threads = 4;
      WriteFile("TAMBRIX.DAT", Picks);
      const Pool Everywhere = LoadPool(O, Names);
      // The byte 1A is Ctrl-Z. It comes after the last whole entry and so adds neither name nor
      // pick: only the way of reading changes, and the two tables and fingerprints must be equal.
      WriteFile("TAMBRIX.DAT", Picks + "\x1a");
      const Pool OneReader = LoadPool(O, Names);
      const EntryTable &A = Everywhere.Entries, &B = OneReader.Entries;
      ASSERT_EQ(A.Count, static_cast<std::uint32_t>(Entries));
      EXPECT_EQ(A.Count, B.Count);
      EXPECT_EQ(A.Picks, B.Picks);
      EXPECT_EQ(A.Base, B.Base);
      EXPECT_EQ(A.NameBytes, B.NameBytes);
      EXPECT_EQ(A.NameStart, B.NameStart);
      // This one must stop the test on failure, because the loop uses one index for both lists.
      ASSERT_EQ(A.NameRuns.size(), B.NameRuns.size());
      for (std::size_t K = 0; K < A.NameRuns.size(); ++K) {
        EXPECT_EQ(A.NameRuns[K].At, B.NameRuns[K].At);
        EXPECT_EQ(A.NameRuns[K].Bytes, B.NameRuns[K].Bytes);
        EXPECT_EQ(A.NameRuns[K].Check, B.NameRuns[K].Check);
      }
      EXPECT_EQ(Everywhere.Fingerprint, OneReader.Fingerprint);
    }
}

// The heavy commands leave the name lines in the picks file while they count and read
// them back after, a part at a time on every thread. The entries read back are the entries
// counted, whatever was added since; a picks file whose counted entries' names changed,
// in any part, ends the run.
TEST_F(Outlook_, NameLinesReadBackAreThoseCountedOrTheRunEnds) {
  WriteRandomPool(Dir, {2, 1100, {1, 2, 3, 4, 5, 6}, 77});
  const std::string Picks = ReadFile("TAMBRIX.DAT");
  const Pool Now = LoadPool(OutlookOptions{});
  ASSERT_EQ(Now.Entries.Count, 1100u);
  // The space and bracket after the number matter: Entry 1 alone is also the beginning of Entry 10
  // and of Entry 100.
  const std::size_t Second = Picks.find("Entry 1 ["), Third = Picks.find("Entry 2 [");
  const std::string Entry = Picks.substr(Second, Third - Second);  // 64 lines
  // With runs of 512, entry 1050 falls in the third and last one, which begins at entry 1024. A
  // check of the first part alone would miss a change there.
  const std::size_t Late = Picks.find("Entry 1050 [");
  struct Change {
    const char* Label;
    std::string Text;
    bool Fails;
  };
  // Both changed names keep their length, so the file size and the place of every later line stay
  // the same and the text itself must give the change away. The three cases after them shorten the
  // file. An entry added at the end is allowed, since it lies past those counted.
  const Change Changes[] = {
      {"unchanged", Picks, false},
      {"an entry added at the end", Picks + Entry, false},
      {"a name changed", std::string(Picks).replace(Second, 7, "Entry 9"), true},
      {"a name in the last part changed", std::string(Picks).replace(Late, 10, "Entry 1051"), true},
      {"an entry taken out", Picks.substr(0, Second) + Picks.substr(Third), true},
      {"the last entry cut off", Picks.substr(0, Picks.size() - Entry.size()), true},
      {"the file emptied", "", true},
  };
  for (const Change& C : Changes) {
    SCOPED_TRACE(C.Label);
    WriteFile("TAMBRIX.DAT", Picks);
    // The order is the test: the picks are counted from the original file, the file is then
    // replaced, and the names are read back from what is there now. The fingerprint must already
    // match that of a load which took the names at once.
    Pool Later = LoadPool(OutlookOptions{}, NameLines::Later);
    EXPECT_TRUE(Later.Entries.NamesLater);
    EXPECT_TRUE(Later.Entries.NameBytes.empty());
    EXPECT_EQ(Later.Fingerprint, Now.Fingerprint);
    WriteFile("TAMBRIX.DAT", C.Text);
    if (C.Fails) {
      try {
        ReadNameBook(Later);
        // Reached only if the changed file was accepted. ReadNameBook() has to throw, and code 2
        // is the same one the command exits with for a fault in the pool files.
        ADD_FAILURE() << "read back";
      } catch (const OutlookFailure& F) {
        EXPECT_EQ(F.Code, 2);
        EXPECT_EQ(F.Text, "  TAMBRIX.DAT changed while it was read: run again.\n");
      }
      continue;
    }
    // Puts the names read back into the table and clears NamesLater; after that Name() must give
    // what the direct load gave.
    TakeNames(Later, ReadNameBook(Later));
    ASSERT_FALSE(Later.Entries.NamesLater);
    for (std::uint32_t X = 0; X < Now.Entries.Count; ++X) EXPECT_EQ(Later.Entries.Name(X), Now.Entries.Name(X));
  }
  // The command itself, on the pool as it was.
  WriteFile("TAMBRIX.DAT", Picks);
  const Json J = OutlookJson({"status"});
  ASSERT_EQ(J["entries"].size(), 1100u);
  EXPECT_EQ(J["entries"][1099]["name"], std::string(Now.Entries.Name(1099)));
}

// A name line longer than the reader's buffer reaches the reader by another way than the
// lines around it; the entries read are the same as with that line cut to what is kept.
TEST_F(Outlook_, ALineLongerThanTheReadersBufferReadsAsItsKeptPart) {
  const fs::path Long = Dir / "long", Cut = Dir / "cut";
  WriteRandomPool(Long, {2, 300, {1, 2, 3, 4, 5, 6}, 21});
  fs::copy(Long, Cut);
  const std::string Name = "Entry 7 [107]";
  const std::string Picks = ReadFile((Long / "TAMBRIX.DAT").string());
  const std::size_t At = Picks.find(Name + "\r\n");
  ASSERT_NE(At, std::string::npos);
  // Three megabytes, 3145728 characters, all in one name line.
  const std::string Tail(3 << 20, 'x');
  const std::string Whole = Name + Tail;
  WriteFile((Long / "TAMBRIX.DAT").string(), Picks.substr(0, At) + Whole + Picks.substr(At + Name.size()));
  // 255 bytes of a name are kept: the 13 of Entry 7 [107] and 242 of the tail. The guess lies
  // within the kept part, so both pools also have the same guess.
  WriteFile((Cut / "TAMBRIX.DAT").string(), Picks.substr(0, At) + Whole.substr(0, 255) + Picks.substr(At + Name.size()));
  for (const char* Command : {"status", "chances"}) {
    // The whole JSON is compared, which also shows that the entries after the long line are read
    // from the right place. After two rounds 15 games are left, 32768 outcomes, few enough to
    // count exactly.
    const Json FromLong = OutlookJson({"-C", Long.string(), Command, "--exact"});
    EXPECT_EQ(FromLong, OutlookJson({"-C", Cut.string(), Command, "--exact"})) << Command;
    EXPECT_EQ(FromLong["entries"][7]["name"], Whole.substr(0, 255));
  }
}

// ---------------------------------------------------------------- path

// Writes the witness as the remaining round files of a copy of the pool, so that the menu
// program itself scores it.
fs::path PoolUnder(const fs::path& From, const fs::path& To, const Json& Path) {
  // The directory To must be new, or at least hold none of these files: copy_file throws when its
  // target exists.
  fs::create_directories(To);
  for (const auto& F : fs::directory_iterator(From)) fs::copy_file(F.path(), To / F.path().filename());
  std::map<int, std::vector<std::pair<int, std::string>>> Rounds;
  for (const Json& W : Path["winners"]) Rounds[W["round"]].emplace_back(W["game"], W["winner"]);
  for (auto& [Round, Games] : Rounds) {
    // The winners are put in order of their game number, because a line's place in a round file
    // says which game it is. The order in the JSON is thus not relied on.
    std::sort(Games.begin(), Games.end());
    std::vector<std::string> Lines;
    for (auto& G : Games) Lines.push_back(G.second);
    // A round has to be complete: 8 winners in round 3, for example. A witness that leaves a game
    // out is caught here and not as a strange score later.
    EXPECT_EQ(Lines.size(), static_cast<std::size_t>(64 >> Round));
    WriteFile((To / ("ROUND" + std::to_string(Round) + ".DAT")).string(), DosLines(Lines));
  }
  return To;
}

// Checks the path command against the menu program. For an entry that can still come first, the
// witness is written out as played rounds, the finished pool is scored by OptionP(), and the entry
// must be at the top. The last shape has no round played, so 63 games are open and trying all
// outcomes is out of the question.
TEST_F(Outlook_, EveryPathWitnessPutsItsEntryFirstInOptionP) {
  const PoolShape Shapes[] = {
      {2, 40, {1, 2, 3, 4, 5, 6}, 21},
      {4, 60, {2, -1, 3, 0, 4, 1}, 22, true},
      {0, 25, {1, 1, 1, 1, 1, 1}, 23},
  };
  for (const PoolShape& S : Shapes) {
    const fs::path Pool = Dir / ("pool" + std::to_string(S.Seed));
    WriteRandomPool(Pool, S);
    const Json Status = OutlookJson({"-C", Pool.string(), "status"});
    int Checked = 0;
    for (const Json& E : Status["entries"]) {
      const std::string Name = E["name"], State = E["status"];
      const Json Path = OutlookJson({"-C", Pool.string(), "path", Name});
      // The two commands must agree: a path exists exactly for the statuses alive and tie-only,
      // and it puts the entry first alone exactly for alive.
      EXPECT_EQ(Path["found"], State == "alive" || State == "tie-only") << Name;
      if (!Path["found"]) continue;
      EXPECT_EQ(Path["alone"], State == "alive") << Name;
      // The counter makes a new directory for each witness, such as under21-0 and under21-1, as
      // PoolUnder() needs.
      const auto Points = OptionP(PoolUnder(Pool, Dir / ("under" + std::to_string(S.Seed) + "-" + std::to_string(Checked++)), Path));
      long Top = LONG_MIN;
      int AtTop = 0;
      for (const auto& [Other, P] : Points) Top = std::max(Top, P);
      for (const auto& [Other, P] : Points) AtTop += P == Top;
      EXPECT_EQ(Points.at(Name), Top) << Name;
      if (State == "alive") {
        // Asked of alive entries alone; one that is tie-only has to reach the top but shares it.
        EXPECT_EQ(AtTop, 1) << Name;
      }
      // Each witness costs a copy of the pool and a run of the menu program, so twelve a pool are
      // enough. Entries without a path do not count towards them.
      if (Checked >= 12) break;
    }
    EXPECT_GT(Checked, 0);
  }
}

TEST_F(Outlook_, NamesAreMatchedWholeThenInPart) {
  WriteRandomPool(Dir, {3, 30, {1, 2, 3, 4, 5, 6}, 31});
  // Entry 1 and Entry 10..19 share a part; the whole name wins over the parts.
  const struct {
    std::string Name;
    int Index;  // 0: refused
  } Cases[] = {{"Entry 1 [101]", 2}, {"entry 12", 13}, {"ENTRY 29 [", 30}, {"Entry 1", 0}, {"nobody", 0}, {"[1", 0}};
  for (const auto& C : Cases) {
    Ran R = Outlook({"path", C.Name, "--format", "json"});
    if (C.Index == 0) {
      EXPECT_EQ(R.Code, 1) << C.Name;
      EXPECT_EQ(R.Out, "") << C.Name;
      EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    } else {
      ASSERT_EQ(R.Code, 0) << C.Name << R.Err;
      EXPECT_EQ(Json::parse(R.Out)["entry"]["index"], C.Index) << C.Name;
    }
  }
}

// ---------------------------------------------------------------- shards, threads, samples

TEST_F(Outlook_, FourShardsThroughParallelMergeToTheUnsplitRun) {
  WriteRandomPool(Dir, {3, 80, {1, 2, 3, 4, 5, 6}, 41, true});
  // Each line is a team name, a tab and a rating, which may have a fraction.
  WriteFile("ratings.txt", "Team 01\t1700\nTeam 50\t1320.5\n");
  // A winner of round 3 still has games to play, so assuming its win is allowed. Seven characters
  // take the name, like Team 01, without its line end.
  const std::string Leader = ReadFile("ROUND3.DAT").substr(0, 7);  // still in
  const std::vector<std::vector<std::string>> Runs = {
      {"chances"}, {"games"}, {"chances", "--ratings", "ratings.txt"}, {"chances", "--assume", Leader}};
  for (const auto& Run : Runs) {
    std::string Extra;
    for (const auto& A : Run) Extra += " " + Quote(A);
    // GNU parallel puts 1 to 4 in place of the braces and runs the shards as separate processes.
    // Its -q keeps the quoting through the second shell, without which a team name would fall
    // apart at its space. Its exit status is 0 only when all jobs succeeded, so the check below
    // covers the four of them.
    Ran Shards = Shell(std::string("parallel -q ") + TAMBRIX_OUTLOOK_BINARY + Extra +
                       " --exact --shard {}/4 -o shard{}.json ::: 1 2 3 4");
    ASSERT_EQ(Shards.Code, 0) << Shards.Err;
    std::vector<std::string> Merge{"merge", "shard1.json", "shard2.json", "shard3.json", "shard4.json"};
    // The options of the run are given to merge as well, without the command name in first place.
    for (std::size_t I = 1; I < Run.size(); ++I) Merge.push_back(Run[I]);
    std::vector<std::string> Whole = Run;
    Whole.push_back("--exact");
    for (const char* Format : {"json", "text"}) {
      auto M = Merge, W = Whole;
      M.insert(M.end(), {"--format", Format});
      W.insert(W.end(), {"--format", Format});
      Ran Merged = Outlook(M), Unsplit = Outlook(W);
      ASSERT_EQ(Merged.Code, 0) << Merged.Err;
      EXPECT_EQ(Merged.Out, Unsplit.Out) << Extra << " " << Format;
    }
  }
  // A shard missing, or given twice, is refused.
  for (const auto& Files : std::vector<std::vector<std::string>>{{"shard1.json", "shard2.json", "shard3.json"},
                                                                 {"shard1.json", "shard1.json", "shard2.json", "shard3.json"}}) {
    std::vector<std::string> Args{"merge"};
    Args.insert(Args.end(), Files.begin(), Files.end());
    Ran R = Outlook(Args);
    EXPECT_EQ(R.Code, 1);
    EXPECT_EQ(R.Out, "");
  }
}

// Output must not depend on how the work is divided, for exact counting, for sampling with a fixed
// seed and for the statuses. The comparison is byte for byte against the run on one thread, and
// three threads cannot share a power of two of outcomes evenly.
TEST_F(Outlook_, AnyNumberOfThreadsGivesTheSameOutput) {
  WriteRandomPool(Dir, {2, 120, {1, 2, 3, 4, 5, 6}, 51});
  const std::vector<std::vector<std::string>> Runs = {
      {"chances", "--exact"}, {"chances", "--sample", "3000", "--seed", "9"}, {"games", "--exact"}, {"status"}};
  for (const auto& Run : Runs) {
    std::string First;
    for (const char* Threads : {"1", "3", "8"}) {
      auto Args = Run;
      Args.insert(Args.end(), {"--threads", Threads, "--format", "json"});
      Ran R = Outlook(Args);
      ASSERT_EQ(R.Code, 0) << R.Err;
      if (First.empty()) First = R.Out;
      EXPECT_EQ(R.Out, First) << Run[0] << " " << Run[1] << " on " << Threads << " threads";
    }
  }
}

// Compares estimates with exact figures for the same pool, with even odds and with team ratings.
// The seed is fixed, so the test gives the same result each time and does not fail by an unlucky
// draw.
TEST_F(Outlook_, SampledFractionsLieWithinFourSigmaOfTheExactOnes) {
  WriteRandomPool(Dir, {2, 60, {1, 2, 3, 4, 5, 6}, 61});
  WriteFile("ratings.txt", "Team 03\t1800\nTeam 17\t1200\n");
  for (const std::vector<std::string>& Extra : {std::vector<std::string>{}, std::vector<std::string>{"--ratings", "ratings.txt"}}) {
    auto Exact = Extra, Sample = Extra;
    Exact.insert(Exact.begin(), {"chances", "--exact"});
    Sample.insert(Sample.begin(), {"chances", "--sample", "20000", "--seed", "77"});
    const Json E = OutlookJson(Exact), S = OutlookJson(Sample);
    EXPECT_EQ(S["method"], "sample");
    EXPECT_EQ(S["samples"], 20000);
    EXPECT_EQ(S["seed"], 77);
    const double N = 20000;
    double Spread = 0;
    for (std::size_t I = 0; I < E["entries"].size(); ++I) {
      const Json &X = E["entries"][I], &Y = S["entries"][I];
      for (const char* Field : {"wins", "share"}) {
        const double P = X[Field], Q = Y[Field];
        // The root is the standard error of a fraction P over N samples. With P at 0.5 and N at
        // 20000 it is about 0.0035, so 0.0141 is allowed. A share between 0 and 1 with mean P
        // varies no more than that, so the bound serves for it too. The tiny addition is for P at
        // 0 or 1, where the bound would be zero.
        EXPECT_LE(std::fabs(P - Q), 4 * std::sqrt(P * (1 - P) / N) + 1e-12) << I << " " << Field;
        Spread += std::fabs(P - Q);
        const double Lo = Y["ci95"][Field][0], Hi = Y["ci95"][Field][1];
        EXPECT_LE(Lo, Q);
        EXPECT_GE(Hi, Q);
      }
      // Status, highest possible points and present points must be the exact run's own, with no
      // tolerance: sampling may touch the chances but not these.
      EXPECT_EQ(Y["status"], X["status"]);
      EXPECT_EQ(Y["max_possible"], X["max_possible"]);
      EXPECT_EQ(Y["points"], X["points"]);
    }
    EXPECT_GT(Spread, 0);  // the samples are not the exact figures in disguise
  }
}

// Four teams are left after round 4, so there are 3 games and 8 outcomes. The first two teams of
// ROUND4.DAT meet next; assuming a win for one and then for the other splits the 8 outcomes into
// two halves of 4, and the figures of the halves must add up to those of the whole.
TEST_F(Outlook_, AnAssumedWinIsHalfOfTheWhole) {
  WriteRandomPool(Dir, {4, 50, {1, 2, 3, 4, 5, 6}, 71});
  const Json Whole = OutlookJson({"chances", "--exact"});
  const std::vector<std::string> Round4 = [] {
    std::stringstream S(ReadFile("ROUND4.DAT"));
    std::vector<std::string> L;
    // The last character dropped is the carriage return that getline leaves; with it the name
    // would not match a team.
    for (std::string X; std::getline(S, X);) L.push_back(X.substr(0, X.size() - 1));
    return L;
  }();
  const Json A = OutlookJson({"chances", "--exact", "--assume", Round4[0]});
  const Json B = OutlookJson({"chances", "--exact", "--assume", Round4[1]});
  EXPECT_EQ(A["pool"]["games_left"], Whole["pool"]["games_left"].get<int>() - 1);
  EXPECT_EQ(A["outcomes"].get<std::uint64_t>() * 2, Whole["outcomes"].get<std::uint64_t>());
  for (std::size_t I = 0; I < Whole["entries"].size(); ++I) {
    const Json &W = Whole["entries"][I], &X = A["entries"][I], &Y = B["entries"][I];
    // An assumed win is no recorded result: it narrows the outcomes counted but leaves the present
    // points and ranks alone.
    EXPECT_EQ(X["points"], W["points"]);
    EXPECT_EQ(X["rank"], W["rank"]);
    // Both halves have the same number of outcomes, so the plain mean is right: an entry that wins
    // in 3 of 4 and in 1 of 4 wins in 4 of 8. The tolerance covers rounding.
    for (const char* F : {"wins", "ties", "share"})
      EXPECT_NEAR((X[F].get<double>() + Y[F].get<double>()) / 2, W[F].get<double>(), 1e-12) << I << F;
    // The best finish over all outcomes lies in one half or the other, hence the smaller of the
    // two, and the worst is the larger in the same way.
    EXPECT_EQ(std::min(X["best_finish"], Y["best_finish"]), W["best_finish"]);
    EXPECT_EQ(std::max(X["worst_finish"], Y["worst_finish"]), W["worst_finish"]);
  }
  // The two teams of one game cannot both win it.
  Ran Both = Outlook({"status", "--assume", Round4[0], "--assume", Round4[1], "-o", "out.txt"});
  EXPECT_EQ(Both.Code, 1);
  EXPECT_FALSE(fs::exists("out.txt"));
}

// With all rounds played one outcome is left, and equal brackets tie for first until a final total
// decides by the nearest guess.
TEST_F(Outlook_, TheFinalTotalSplitsATieAfterTheFinal) {
  WritePool(6);
  WriteFile("WEIGHTS.DAT", DosLines({"1", "1", "1", "1", "1", "1"}));
  // Three equal brackets; the guesses 140, none and 150 against a final total of 147.
  std::vector<std::string> Lines;
  const auto Winners = FirstTeamWins(TestField(), 6);
  for (const char* Name : {"Near [140]", "No guess", "Nearest [150] x"}) {
    Lines.push_back(Name);
    for (const auto& Round : Winners) Lines.insert(Lines.end(), Round.begin(), Round.end());
  }
  WriteFile("TAMBRIX.DAT", DosLines(Lines));
  const Json Plain = OutlookJson({"status"});
  for (const Json& E : Plain["entries"]) EXPECT_EQ(E["status"], "tie-only");
  const Json Split = OutlookJson({"chances", "--final-total", "147"});
  EXPECT_EQ(Split["outcomes"], 1);
  // For a total of 147 the guess 140 is off by 7 and 150 by 3, so the third entry wins alone and
  // the one without a guess is out. For 142, used further down, they are off by 2 and 8 and the
  // first entry wins.
  const char* Expected[] = {"out", "out", "alive"};
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Split["entries"][I]["status"], Expected[I]) << I;
  EXPECT_EQ(Split["entries"][2]["wins"], 1.0);
  const Json Status = OutlookJson({"status", "--final-total", "142"});
  EXPECT_EQ(Status["entries"][0]["status"], "alive");
}

// ---------------------------------------------------------------- bad input and pool faults

// A reader that stops early (`| head`) ends the run as it ends any program in a pipeline:
// by SIGPIPE, with nothing said; the exit status of the command is 128 + SIGPIPE.
TEST_F(Outlook_, AReaderThatStopsEarlyEndsTheRunQuietly) {
  // So many rows that the program is still writing when head has taken its one line and closed the
  // pipe.
  WriteRandomPool(Dir, {2, 3000, {1, 2, 3, 4, 5, 6}, 23});
  for (const char* Format : {"text", "json"}) {
    // The braces make the redirections of Shell() apply to the whole pipeline and not to head
    // alone. The status is echoed to standard error because standard output is the pipe that has
    // gone. With SIGPIPE being 13 on Linux the line reads status 141, and any message from the
    // program would spoil the exact match.
    const Ran R = Shell(std::string("{ (") + TAMBRIX_OUTLOOK_BINARY + " status --format " + Format +
                        "; echo \"status $?\" >&2) | head -1; }");
    EXPECT_EQ(R.Err, "status " + std::to_string(128 + SIGPIPE) + "\n") << Format;
    EXPECT_FALSE(R.Out.empty()) << Format;
  }
}

// Runs one table of bad command lines and holds all of them to the same contract: status 1,
// nothing on standard output, a single line on standard error that begins with the program's name,
// and no output file.
TEST_F(Outlook_, BadInputIsOneLineAndExitOneAndNothingMade) {
  WriteRandomPool(Dir, {3, 30, {1, 2, 3, 4, 5, 6}, 81});
  WriteFile("bad.txt", "Team 01\t1600\nTeam 02\tfast\n");
  WriteFile("stranger.txt", "Team 99\t1600\n");
  const std::string Loser = [] {
    // The team that lost the first game of round 1.
    std::stringstream S(ReadFile("ROUND1.DAT"));
    std::string First;
    std::getline(S, First);
    return First.substr(0, First.size() - 1) == "Team 01" ? "Team 02" : "Team 01";
  }();
  const std::vector<std::vector<std::string>> Cases = {
      {"standings"},
      {"status", "--bogus"},
      {"status", "-x"},
      {},
      {"path", "no such entry"},
      {"path", "Entry 1"},
      {"path"},
      {"chances", "--shard", "5/4"},
      {"chances", "--shard", "0/4"},
      {"chances", "--shard", "2"},
      {"status", "--shard", "1/2"},
      {"chances", "--ratings", "bad.txt"},
      {"chances", "--ratings", "stranger.txt"},
      {"chances", "--ratings", "missing.txt"},
      {"status", "--assume", "Team 65"},
      {"status", "--assume", Loser},
      {"status", "--format", "xml"},
      {"chances", "--sample", "0"},
      {"chances", "--exact", "--sample", "10"},
      {"status", "--budget", "-1"},
      {"status", "--threads"},
      {"status", "extra"},
      {"merge"},
      {"merge", "bad.txt"},
      {"status", "--format", "HTML"},
      {"games", "--format", "csv"},
      {"path", "Entry 1", "--format", "html"},
      {"page", "--format", "json"},
      {"page", "--format", "csv"},
      {"page", "extra"},
      {"page", "--title"},
      {"page", "--brackets=yes"},
      {"chances", "--shard", "1/2", "--format", "csv"},
  };
  for (auto Args : Cases) {
    // Put at the end, so an option that lacks its value, like --threads or --title, is followed
    // directly by -o, and the empty case becomes a run with an output file but no command.
    Args.insert(Args.end(), {"-o", "made.txt"});
    Ran R = Outlook(Args);
    std::string Shown;
    for (const auto& A : Args) Shown += A + " ";
    EXPECT_EQ(R.Code, 1) << Shown << R.Err;
    EXPECT_EQ(R.Out, "") << Shown;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << Shown << R.Err;
    // Searching backwards from position 0 can match at the very beginning alone, so this asks
    // whether the message starts with the prefix.
    EXPECT_EQ(R.Err.rfind("tambrix-outlook: ", 0), 0u) << Shown << R.Err;
    EXPECT_FALSE(fs::exists("made.txt")) << Shown;
  }
  // The second line has a word where the rating belongs, and the message must say which line it
  // was.
  Ran Line = Outlook({"chances", "--ratings", "bad.txt"});
  EXPECT_NE(Line.Err.find("line 2"), std::string::npos) << Line.Err;
}

TEST_F(Outlook_, OutputNeverReplacesAPoolFile) {
  WriteRandomPool(Dir, {3, 10, {1, 2, 3, 4, 5, 6}, 91});
  WriteFile("LATE.PIX", "x\r\n");
  fs::create_directories("sub");
  const std::string Before = ReadFile("TAMBRIX.DAT");
  // The second target reaches FIELD.DAT through another directory, so comparing names as they are
  // typed would not be enough to protect it.
  for (const char* Target : {"TAMBRIX.DAT", "sub/../FIELD.DAT", "ROUND2.DAT", "WEIGHTS.DAT", "LATE.PIX"}) {
    Ran R = Outlook({"status", "-o", Target});
    EXPECT_EQ(R.Code, 1) << Target;
    EXPECT_EQ(R.Out, "");
  }
  EXPECT_EQ(ReadFile("TAMBRIX.DAT"), Before);
  EXPECT_EQ(ReadFile("LATE.PIX"), "x\r\n");
  // A file elsewhere is replaced whole, and nothing is left beside it.
  WriteFile("sub/report.json", "old");
  Ran R = Outlook({"status", "--format", "json", "-o", "sub/report.json"});
  ASSERT_EQ(R.Code, 0) << R.Err;
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(Json::parse(ReadFile("sub/report.json"))["pool"]["entries"], 10);
  // The directory holds the report and nothing else, so no temporary file is left over from the
  // replacement.
  EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator()), 1);
}

// -o naming a device or a named pipe writes the output into it, as a shell's > would, and
// never puts a file in its place (as root, a file renamed over /dev/null would be
// everyone's /dev/null).
TEST_F(Outlook_, OutputIntoADeviceOrAPipeLeavesItWhatItWas) {
  WriteRandomPool(Dir, {3, 10, {1, 2, 3, 4, 5, 6}, 92});
  const Ran Plain = Outlook({"status"});
  ASSERT_EQ(Plain.Code, 0) << Plain.Err;
  // Opening a pipe for writing waits until it has a reader, so the reader has to be opened before
  // the command runs. Opened without blocking, it does not itself wait for a writer.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  // The reader drains the pipe while the run writes, never blocking on it.
  const int Reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
  std::atomic<bool> Done{false};
  std::string Got;
  std::thread Drain([&] {
    char Buffer[4096];
    for (bool Last = false; !Last;) {
      // The flag is read before the pipe is drained, so one full pass takes place after the run
      // has ended. Read after the draining, it could miss bytes written between the last read and
      // the flag. The inner loop ends both when the pipe is empty for now and when there is no
      // writer.
      Last = Done.load();
      for (ssize_t N; (N = ::read(Reader, Buffer, sizeof Buffer)) > 0;) Got.append(Buffer, static_cast<std::size_t>(N));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const Ran Piped = Outlook({"status", "-o", "pipe"});
  Done = true;
  // Got belongs to the other thread until this join; it may be compared only afterwards.
  Drain.join();
  ::close(Reader);
  EXPECT_EQ(Piped.Code, 0) << Piped.Err;
  EXPECT_EQ(Piped.Out, "");
  EXPECT_TRUE(fs::is_fifo("pipe"));
  EXPECT_EQ(Got, Plain.Out);
  // A device, where one can be made here.
  if (::mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const Ran Nulled = Outlook({"status", "--format", "json", "-o", "null"});
    EXPECT_EQ(Nulled.Code, 0) << Nulled.Err;
    EXPECT_TRUE(fs::is_character_file("null"));
  }
  // Nothing is left beside them.
  for (const auto& Item : fs::directory_iterator(Dir))
    EXPECT_EQ(Item.path().filename().string().find(".new"), std::string::npos) << Item.path();
}

// Breaks one pool file at a time and requires the command to fail with the very bytes the menu
// program writes for the same fault. The exit status is 2, apart from the 1 of a bad command line.
TEST_F(Outlook_, PoolFaultsGiveTheMenuProgramsOwnMessage) {
  struct Fault {
    const char* Name;
    // Runs with the broken pool as the current directory, so it names the files without a path.
    std::function<void()> Break;
    std::string Keys;  // what makes the menu program show the same fault
  };
  // Faults in the field and the rounds show without any option being chosen, so Escape alone is
  // sent; those in the weights and the picks need option P to be asked for.
  const std::vector<Fault> Faults = {
      {"short field",
       [] {
         auto Field = TestField();
         Field.pop_back();
         WriteFile("FIELD.DAT", DosLines(Field));
       },
       "\x1b"},
      {"inconsistent round", [] { WriteFile("ROUND2.DAT", DosLines(std::vector<std::string>(16, "Team 64"))); }, "\x1b"},
      {"no weights", [] { fs::remove("WEIGHTS.DAT"); }, "p"},
      {"short weights", [] { WriteFile("WEIGHTS.DAT", DosLines({"1", "2"})); }, "p"},
      {"no picks", [] { fs::remove("TAMBRIX.DAT"); }, "p"},
      {"entry cut short", [] { WriteFile("TAMBRIX.DAT", ReadFile("TAMBRIX.DAT") + DosLines({"\"Late one\"", "Team 01"})); }, "p"},
  };
  for (const Fault& F : Faults) {
    const fs::path Pool = Dir / F.Name;
    WriteRandomPool(Pool, {3, 12, {1, 2, 3, 4, 5, 6}, 101});
    fs::current_path(Pool);
    F.Break();
    Ran Menu = Shell(TAMBRIX_BINARY, F.Keys);
    // Makes the comparison below mean something: if the menu program said nothing, two empty
    // messages would count as equal.
    ASSERT_NE(Menu.Err, "") << F.Name;
    for (const char* Command : {"status", "chances", "games"}) {
      Ran R = Outlook({Command, "-o", "made.txt"});
      EXPECT_EQ(R.Code, 2) << F.Name;
      EXPECT_EQ(R.Out, "") << F.Name;
      EXPECT_EQ(R.Err, Menu.Err) << F.Name;
      EXPECT_FALSE(fs::exists("made.txt")) << F.Name;
    }
    fs::current_path(Dir);
  }
}

// ---------------------------------------------------------------- the text and the help

TEST_F(Outlook_, TextFitsEightyColumnsAndShowsNamesAsUtf8) {
  WriteRandomPool(Dir, {3, 20, {1, 2, 3, 4, 5, 6}, 111});
  std::string Picks = ReadFile("TAMBRIX.DAT");
  // Replaces the first name up to its carriage return. The bytes 82 and 81 are é and ü in code
  // page 437, and the name is long enough to strain the table's width.
  Picks.replace(0, Picks.find('\r'), "Jos\x82 M\x81ller with a very long name indeed [120]");
  WriteFile("TAMBRIX.DAT", Picks);
  // The last pool has one entry after round 1, so its path names the winners of 31 games.
  const fs::path Lone = Dir / "lone";
  // A lone entry cannot be beaten, so it has a path, and the part Entry is enough to name it.
  WriteRandomPool(Lone, {1, 1, {1, 2, 3, 4, 5, 6}, 7});
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"status"}, {"chances", "--exact"}, {"chances", "--sample", "500"}, {"games"},
        {"-C", Lone.string(), "path", "Entry"}}) {
    Ran R = Outlook(Args);
    ASSERT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(R.Out.find('\033'), std::string::npos);  // no colour into a file
    std::stringstream S(R.Out);
    for (std::string Line; std::getline(S, Line);) {
      std::size_t Columns = 0;
      // Counts the bytes that do not continue a UTF-8 character, those not of the form 10xxxxxx.
      // The two bytes of é, C3 and A9, thus count as one column.
      for (unsigned char C : Line) Columns += (C & 0xC0) != 0x80;
      EXPECT_LE(Columns, 80u) << Line;
    }
    if (Args[0] == "-C") {
      // Round 1 is already played, so the path must begin to name winners from round 2 on.
      EXPECT_NE(R.Out.find("Round 2:"), std::string::npos) << R.Out;
    } else if (Args[0] != "games") {
      EXPECT_NE(R.Out.find("Jos\xC3\xA9 M\xC3\xBCller"), std::string::npos) << R.Out;
    }
  }
  const Json J = OutlookJson({"status"});
  EXPECT_EQ(J["entries"][0]["name"], "Jos\xC3\xA9 M\xC3\xBCller with a very long name indeed [120]");
  Ran Help = Outlook({"--help"});
  EXPECT_EQ(Help.Code, 0);
  for (const char* Word : {"status", "chances", "path", "games", "merge", "--shard"})
    EXPECT_NE(Help.Out.find(Word), std::string::npos) << Word;
  Ran Version = Outlook({"status", "--version"});
  EXPECT_EQ(Version.Code, 0);
  EXPECT_EQ(Version.Out.rfind("tambrix-outlook ", 0), 0u);
}

// Past 9,999 entries the ranks, finishes and entry numbers take more than four columns: they
// widen, every row's name starts where the header's does, and the table still fits.
TEST_F(Outlook_, TextColumnsWidenForTensOfThousandsOfEntries) {
  // Four rounds leave 8 outcomes, so even the exact count over 12000 entries stays small.
  WriteRandomPool(Dir, {4, 12000, {1, 2, 3, 4, 5, 6}, 112});
  for (const std::vector<std::string>& Args : {std::vector<std::string>{"status"}, {"chances", "--exact"},
                                               {"chances", "--sample", "300"}, {"games", "--top", "40"}}) {
    SCOPED_TRACE(Args[0] + (Args.size() > 1 ? " " + Args[1] : ""));
    Ran R = Outlook(Args);
    ASSERT_EQ(R.Code, 0) << R.Err;
    std::stringstream S(R.Out);
    std::size_t NameAt = std::string::npos, Rows = 0, WideRows = 0;
    for (std::string Line; std::getline(S, Line);) {
      std::size_t Columns = 0;
      for (unsigned char C : Line) Columns += (C & 0xC0) != 0x80;
      EXPECT_LE(Columns, 80u) << Line;
      // The header sets the column that the rows after it are held to. A row before any header
      // fails, since its place cannot equal npos.
      if (Line.find(" Name ") != std::string::npos) NameAt = Line.find("Name");
      const std::size_t Entry = Line.find("Entry ");
      if (Entry == std::string::npos) continue;
      ++Rows;
      EXPECT_EQ(Entry, NameAt) << Line;
      WideRows += Line.find_first_not_of(' ') == 0;  // a number of five digits fills its column
    }
    EXPECT_GT(Rows, 0u);
    // At least one number must fill its column, or the pool was too small to test the widening.
    EXPECT_GT(WideRows, 0u);
  }
}

// ---------------------------------------------------------------- the CSV table and the page

// Gives the first entries of the picks file new name lines (code page 437 bytes).
void NameEntries(const std::vector<std::string>& Names) {
  // Works on the picks file of the current directory. Names must not hold a line end, and there
  // may be no more of them than entries, since the search for the carriage return is taken to
  // succeed.
  std::string Picks = ReadFile("TAMBRIX.DAT");
  std::size_t At = 0;
  for (std::size_t E = 0; E < Names.size(); ++E) {
    const std::size_t End = Picks.find('\r', At);
    Picks.replace(At, End - At, Names[E]);
    // Moves past the 64 lines of the entry to the next name. It starts from the beginning of the
    // name just written, so a change in length does no harm.
    for (int Line = 0; Line < 64; ++Line) At = Picks.find('\n', At) + 1;
  }
  WriteFile("TAMBRIX.DAT", Picks);
}

// Entry indices (from 1) in the order of the standings: points high to low, file order for equal points.
std::vector<int> StandingsIndices(const Json& J) {
  std::vector<int> Order;
  for (const Json& E : J["entries"]) Order.push_back(E["index"]);
  // The entries are in file order and their index counts from 1, hence the subtraction. The stable
  // sort keeps that order for equal points: points 5, 9 and 5 give 2, 1, 3.
  std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
    return J["entries"][A - 1]["points"].get<long>() > J["entries"][B - 1]["points"].get<long>();
  });
  return Order;
}

std::size_t Occurrences(const std::string& Text, const std::string& Needle) {
  std::size_t N = 0;
  // Goes on one character after each match, so overlapping matches count as well.
  for (std::size_t At = Text.find(Needle); At != std::string::npos; At = Text.find(Needle, At + 1)) ++N;
  return N;
}

TEST_F(Outlook_, CsvRowsAreTheJsonEntriesInStandingsOrder) {
  WriteRandomPool(Dir, {4, 40, {1, 2, 4, 8, 16, 32}, 121});
  // Names that are hard on a CSV table: commas, quotes, outer spaces, accents and leading signs.
  // The literal is split after the byte 82 because the letter e is a hexadecimal digit and would
  // be read as part of the escape.
  NameEntries({"Smith, Jo \"JJ\" [101]", "Ren\x82" "e M\x81ller [99]", "=SUM(A1:A9)", "  spaced, \"  ", "-3+@x"});
  // Python's csv module reads the table back as lists of strings.
  WriteFile("read.py",
            "import csv, json, sys\n"
            "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8', errors='strict')))))\n");
  for (const std::vector<std::string>& Args : {std::vector<std::string>{"status"}, {"chances", "--exact"},
                                               {"chances", "--sample", "300", "--seed", "9"}}) {
    SCOPED_TRACE(Args[0] + " " + (Args.size() > 1 ? Args[1] : ""));
    const Json J = OutlookJson(Args);
    auto CsvArgs = Args;
    CsvArgs.insert(CsvArgs.end(), {"--format", "csv", "-o", "table.csv"});
    Ran Csv = Outlook(CsvArgs);
    ASSERT_EQ(Csv.Code, 0) << Csv.Err;
    // The script decodes strictly, so bytes that are not UTF-8 make it fail. It also leaves the
    // line ends to the csv module, which then sees them as they are in the file.
    Ran Read = Shell("python3 read.py table.csv");
    ASSERT_EQ(Read.Code, 0) << Read.Err;
    const Json Rows = Json::parse(Read.Out);
    ASSERT_EQ(Rows.size(), J["entries"].size() + 1);
    EXPECT_EQ(Occurrences(ReadFile("table.csv"), "\r\n"), Rows.size());  // every record ends in CR LF
    std::vector<std::string> Columns = {"index", "name", "points", "rank", "max_possible", "status"};
    // The sampled run is told by its length: it has five arguments, the exact one two.
    const bool Chances = Args[0] == "chances", Sampled = Args.size() > 2;
    if (Chances) Columns.insert(Columns.end(), {"wins", "ties", "share", "best_finish", "worst_finish"});
    if (Sampled) Columns.insert(Columns.end(), {"wins_ci95_low", "wins_ci95_high", "share_ci95_low", "share_ci95_high"});
    ASSERT_EQ(Rows[0].get<std::vector<std::string>>(), Columns);
    const std::vector<int> Order = StandingsIndices(J);
    for (std::size_t Row = 1; Row < Rows.size(); ++Row) {
      const Json& Cells = Rows[Row];
      ASSERT_EQ(Cells.size(), Columns.size());
      const int Index = std::stoi(Cells[0].get<std::string>());
      EXPECT_EQ(Index, Order[Row - 1]);
      const Json& E = J["entries"][Index - 1];
      for (std::size_t C = 1; C < Columns.size(); ++C) {
        const std::string Cell = Cells[C], &Field = Columns[C];
        SCOPED_TRACE(Field + " of entry " + std::to_string(Index));
        if (Field == "name") {
          // A name a spreadsheet would take for a formula is shown after an apostrophe.
          const std::string Name = E[Field].get<std::string>();
          EXPECT_EQ(Cell, (Name.find_first_of("=+-@") == 0 ? "'" : "") + Name);
        } else if (Field == "status") {
          EXPECT_EQ(Cell, E[Field].get<std::string>());
        } else if (Field.find("_ci95_") != std::string::npos) {
          // Splits the column name around the six characters of _ci95_: wins_ci95_low has it at 4,
          // which leaves wins before it and low from 10 on, and so names the first number of that
          // interval in the JSON.
          const std::size_t Cut = Field.find("_ci95_");
          EXPECT_EQ(std::stod(Cell), E["ci95"][Field.substr(0, Cut)][Field.substr(Cut + 6) == "low" ? 0 : 1].get<double>());
        } else if (E[Field].is_number_float()) {
          EXPECT_EQ(std::stod(Cell), E[Field].get<double>());  // the same double, written in plain decimal
          EXPECT_EQ(Cell.find_first_of("eE"), std::string::npos);
        } else {
          EXPECT_EQ(Cell, std::to_string(E[Field].get<long long>()));
        }
      }
    }
  }
  // The names come back whole, quotes and commas as they are, leading signs after an
  // apostrophe.
  const Json Back = Json::parse(Shell("python3 read.py table.csv").Out);
  std::vector<std::string> Names;
  for (std::size_t Row = 1; Row < Back.size(); ++Row) Names.push_back(Back[Row][1]);
  for (const char* Name : {"Smith, Jo \"JJ\" [101]", "Ren\u00e9e M\u00fcller [99]", "'=SUM(A1:A9)", "  spaced, \"  ", "'-3+@x"})
    EXPECT_NE(std::find(Names.begin(), Names.end(), Name), Names.end()) << Name;
}

TEST_F(Outlook_, ThePageShowsTheCommandsOwnResults) {
  // With every weight 1 an entry's points are the number of its picks marked correct.
  WriteRandomPool(Dir, {4, 30, {1, 1, 1, 1, 1, 1}, 131});
  WriteFile("ratings.txt", "Team 03\t1800\nTeam 17\t1200\n");
  const std::string Team = [] {
    std::stringstream S(ReadFile("ROUND4.DAT"));
    std::string First;
    std::getline(S, First);
    return First.substr(0, First.size() - 1);
  }();
  // The page and the JSON come from separate runs, which is why a sampled page is compared with a
  // run of the same seed.
  struct Run {
    std::vector<std::string> Args;  // the page
    std::vector<std::string> Same;  // the JSON run whose figures it shows
    std::vector<std::string> Says;  // and what it says beside them
  };
  const std::vector<Run> Runs = {
      {{"page"}, {"chances"}, {"Chances: exact, over all 8 outcomes of the games left.", "<th>Wins</th>", "<title>TAMBRIX pool</title>"}},
      {{"page", "--sample", "200", "--seed", "5"}, {"chances", "--sample", "200", "--seed", "5"},
       {"Chances: estimated from 200 sampled outcomes, seed 5.", "95% interval"}},
      {{"status", "--format", "html"}, {"status"}, {"Chances were not worked out for this page."}},
      {{"chances", "--exact", "--ratings", "ratings.txt", "--format", "html"}, {"chances", "--exact", "--ratings", "ratings.txt"},
       {"each weighed by its odds from the team ratings"}},
      {{"page", "--assume", Team}, {"chances", "--assume", Team}, {"<b>What if:</b>", "not yet recorded: " + Team + "."}},
      {{"page", "--title", "<b>Ann & Bo</b> \u2713"}, {"chances"}, {"<title>&lt;b&gt;Ann &amp; Bo&lt;/b&gt; \u2713</title>"}},
  };
  for (const Run& R : Runs) {
    SCOPED_TRACE(R.Args[0] + " " + (R.Args.size() > 1 ? R.Args[1] + " " + R.Args.back() : ""));
    Ran Page = Outlook(R.Args);
    ASSERT_EQ(Page.Code, 0) << Page.Err;
    const std::string& Html = Page.Out;
    for (const std::string& Text : R.Says) EXPECT_NE(Html.find(Text), std::string::npos) << Text;
    if (R.Args[0] == "status") {
      EXPECT_EQ(Html.find("<th>Wins</th>"), std::string::npos);
    }
    const Json J = OutlookJson(R.Same);
    // Each row as the JSON has it, in the order of the standings, its bracket linked.
    std::size_t Previous = 0;
    for (int Index : StandingsIndices(J)) {
      const Json& E = J["entries"][Index - 1];
      const std::string Id = std::to_string(Index);
      // Built from the JSON up to the status cell, so one search checks the rank, the link to the
      // bracket, the name, both point figures and the status. The names of this pool have no
      // character that HTML escapes, so they can be put in as they are.
      const std::string Row = "<tr id=\"r" + Id + "\"><td>" + std::to_string(E["rank"].get<int>()) + "</td><td class=\"n\"><a href=\"#e" +
                              Id + "\">" + E["name"].get<std::string>() + "</a></td><td>" + std::to_string(E["points"].get<int>()) +
                              "</td><td>" + std::to_string(E["max_possible"].get<int>()) + "</td><td class=\"" +
                              E["status"].get<std::string>() + "\">";
      const std::size_t At = Html.find(Row);
      ASSERT_NE(At, std::string::npos) << Row;
      // Rows found at rising places show that the page lists the entries in the order of the
      // standings.
      EXPECT_GT(At, Previous);
      Previous = At;
      // The player's bracket: 63 marked picks, as many correct as the entry has points.
      const std::size_t From = Html.find("<details id=\"e" + Id + "\">"), To = Html.find("</details>", From);
      ASSERT_NE(From, std::string::npos);
      const std::string Bracket = Html.substr(From, To - From);
      // Counts the picks of any mark; the next check counts those marked correct.
      EXPECT_EQ(Occurrences(Bracket, "<li class="), 63u);
      EXPECT_EQ(Occurrences(Bracket, "<li class=\"c\">"), E["points"].get<std::size_t>());
    }
    EXPECT_EQ(Occurrences(Html, "<details id=\"e"), J["entries"].size());
  }
}

// Tests both sides of the limit: with 10000 entries the brackets are there and no note, with 10001
// they are replaced by the note unless --brackets asks for them. The table of entries is complete
// either way.
TEST_F(Outlook_, PlayersBracketsAboveTenThousandEntriesOnlyWhenAsked) {
  WriteRandomPool(Dir, {4, 10000, {1, 2, 3, 4, 5, 6}, 141});
  const std::string Note = "The players' brackets are left out of this page";
  auto Page = [](std::vector<std::string> Args) {
    Args.insert(Args.end(), {"-o", "page.html"});
    Ran R = Outlook(Args);
    EXPECT_EQ(R.Code, 0) << R.Err;
    return ReadFile("page.html");
  };
  std::string Html = Page({"page"});
  EXPECT_EQ(Occurrences(Html, "<details id=\"e"), 10000u);
  EXPECT_EQ(Html.find(Note), std::string::npos);
  // One entry more: the brackets go, and the page says so and how to have them.
  const std::string Picks = ReadFile("TAMBRIX.DAT");
  std::size_t End = 0;
  for (int Line = 0; Line < 64; ++Line) End = Picks.find('\n', End) + 1;
  // The first entry is added again, as its 64 lines, to make number 10001.
  WriteFile("TAMBRIX.DAT", Picks + Picks.substr(0, End));
  Html = Page({"page"});
  EXPECT_EQ(Occurrences(Html, "<tr id=\"r"), 10001u);
  EXPECT_EQ(Occurrences(Html, "<details"), 0u);
  EXPECT_NE(Html.find(Note), std::string::npos);
  EXPECT_NE(Html.find("--brackets"), std::string::npos);
  Html = Page({"page", "--brackets"});
  EXPECT_EQ(Occurrences(Html, "<details id=\"e"), 10001u);
  EXPECT_NE(Html.find("<details id=\"e10001\">"), std::string::npos);
}

// Tries several output paths that cannot be written with four commands each. Status, single
// message and directory listing must come out the same whether the file cannot be made at all or
// fails half-way.
TEST_F(Outlook_, AnOutputThatCannotBeWrittenIsOneLineAndLeavesNothing) {
  WriteRandomPool(Dir, {4, 60, {1, 2, 3, 4, 5, 6}, 151});
  WriteFile("plain.txt", "keep");
  fs::create_directories("taken.html");
  fs::create_directories("locked");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool Root = ::geteuid() == 0;  // root writes into a locked directory all the same
  struct Target {
    std::string Path;
    std::string Before;  // run first in the same shell
  };
  // The last target ignores the signal for a file too large, and a signal ignored by the shell
  // stays ignored in the program it starts. The write then returns an error that the program can
  // report, where otherwise the signal would end it.
  std::vector<Target> Targets = {
      {"missing/page.html", ""},
      {"plain.txt/page.html", ""},
      {"taken.html", ""},
      // The file grows past what the shell allows: the write fails half-way.
      {"big.html", "trap '' XFSZ; ulimit -f 1; "},
  };
  if (!Root) Targets.push_back({"locked/page.html", ""});
  // Names of everything below the current directory, sorted because a directory is read in no
  // fixed order. Shell() has removed its own files by the time this is taken, so a remaining
  // difference comes from the command.
  auto Listing = [] {
    std::vector<std::string> Names;
    for (const auto& F : fs::recursive_directory_iterator(".")) Names.push_back(F.path().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  };
  const std::vector<std::string> Before = Listing();
  for (const Target& T : Targets)
    for (const std::vector<std::string>& Args : {std::vector<std::string>{"page"}, {"status", "--format", "html"},
                                                 {"status", "--format", "csv"}, {"chances", "--format", "csv"}}) {
      std::string Command = T.Before + TAMBRIX_OUTLOOK_BINARY;
      for (const std::string& A : Args) Command += " " + Quote(A);
      Ran R = Shell(Command + " -o " + Quote(T.Path));
      SCOPED_TRACE(Command + " -o " + T.Path);
      EXPECT_EQ(R.Code, 1) << R.Err;
      EXPECT_EQ(R.Out, "");
      EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
      // The message gives the full path below the pool directory, though -o was given a relative
      // one.
      EXPECT_EQ(R.Err.rfind("tambrix-outlook: -o " + (Dir / T.Path).string() + ": ", 0), 0u) << R.Err;
      EXPECT_EQ(Listing(), Before);
    }
  EXPECT_EQ(ReadFile("plain.txt"), "keep");
}

// An empty value means no guess. Brackets without a whole number in them are passed over, so [150]
// [x] still gives 150; of two numbers the last counts; a minus sign is allowed; and a bracket that
// is never opened gives nothing.
TEST(OutlookGuess, TheLastBracketedWholeNumberIsTheGuess) {
  const struct {
    const char* Name;
    std::optional<std::int64_t> Guess;
  } Cases[] = {{"Ann [140]", 140},       {"Bob [12] [150]", 150}, {"Cy [150] [x]", 150}, {"Di", std::nullopt},
               {"Ed [-3]", -3},          {"Fay []", std::nullopt}, {"Gus [1 2]", std::nullopt}, {"Hal 140]", std::nullopt},
               {"Ida [[77]]", 77}};
  for (const auto& C : Cases) EXPECT_EQ(TiebreakGuess(C.Name), C.Guess) << C.Name;
}

}  // namespace
