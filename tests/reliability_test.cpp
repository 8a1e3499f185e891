// What a careless or unlucky pool manager does: kills at every moment of an import, two
// runs on one pool, report names that lead to the pool's own files, data files that never
// end, and reads of a large picks file watched for where they land.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "core/text_file.h"
#include "helpers.h"
#include "reports/reports.h"

namespace {

struct Finished {
  int Code = -1;  // the exit code, 128 + the signal, or -1 when it had to be killed
  std::string Out, Err;
};

// Runs Command (TAMBRIX_BINARY when empty) in Directory with Input on standard input;
// killed after TimeoutMs.
Finished RunIn(const fs::path& Directory, const std::string& Input, std::vector<std::string> Command = {},
               int TimeoutMs = 10000) {
  if (Command.empty()) Command = {TAMBRIX_BINARY};
  const fs::path In = Directory.parent_path() / ".in", Out = Directory.parent_path() / ".out",
                 Err = Directory.parent_path() / ".err";
  WriteFile(In.string(), Input);
  pid_t Pid = ::fork();
  if (Pid == 0) {
    int I = ::open(In.c_str(), O_RDONLY);
    int O = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int E = ::open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(I, 0);
    ::dup2(O, 1);
    ::dup2(E, 2);
    if (::chdir(Directory.c_str()) != 0) _exit(120);
    if (Command[0] == "strace") {
      // The leak checker stops the process through ptrace, which a traced process cannot.
      const char* Old = std::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", (std::string(Old ? Old : "") + ":detect_leaks=0").c_str(), 1);
    }
    std::vector<char*> Argv;
    for (auto& A : Command) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    ::execvp(Argv[0], Argv.data());
    _exit(121);
  }
  Finished F;
  int Status = 0;
  auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (::waitpid(Pid, &Status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > End) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &Status, 0);
      Status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (Status != -1) F.Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  F.Out = ReadFile(Out.string());
  F.Err = ReadFile(Err.string());
  return F;
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

std::string Entry(const std::string& Name) {
  std::vector<std::string> Lines{Name};
  for (const auto& Round : FirstTeamWins(TestField(), 6)) Lines.insert(Lines.end(), Round.begin(), Round.end());
  return DosLines(Lines);
}

std::size_t Occurrences(const std::string& Text, const std::string& Part) {
  std::size_t Count = 0;
  for (std::size_t At = 0; (At = Text.find(Part, At)) != std::string::npos; At += Part.size()) ++Count;
  return Count;
}

std::vector<std::string> NamesEndingIn(const std::string& Suffix) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(".")) {
    const std::string Name = E.path().filename().string();
    if (Name.size() >= Suffix.size() && Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
      Names.push_back(Name);
  }
  return Names;
}

using Reliability = PoolDir;

}  // namespace

// The binary is killed at each system call of an import of four files in turn (three
// good, one that is rejected), then F is run again: every accepted entry is in the picks
// file exactly once, the rejected file is as it was, and nothing of the import is left.
TEST_F(Reliability, ImportKilledAtEverySystemCallAddsEachEntryOnce) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  const fs::path Pool = Dir / "pool";
  const std::string Old = Entry("Old Hand [1]"), Bad = "Bad\r\nTeam 02\r\n";
  const std::vector<std::string> Players = {"Ann", "Bob", "Cid"};
  auto Prepare = [&] {
    fs::remove_all(Pool);
    fs::create_directory(Pool);
    fs::current_path(Pool);
    WritePool(0);
    WriteFile("TAMBRIX.DAT", Old);
    for (const auto& Name : Players) WriteFile(UpperCase(Name) + ".PIX", Entry(Name));
    WriteFile("BAD.PIX", Bad);
    fs::current_path(Dir);
  };
  // Every system call of the run, by name, counted from the key that starts F.
  Prepare();
  const fs::path Trace = Dir / "trace.txt";
  Finished Whole = RunIn(Pool, "fk\x1b", {"strace", "-o", Trace.string(), TAMBRIX_BINARY});
  ASSERT_EQ(Whole.Code, 0) << Whole.Err;
  std::map<std::string, int> Before, Total;
  bool Started = false;
  {
    std::istringstream Lines(ReadFile(Trace.string()));
    std::string Line;
    while (std::getline(Lines, Line)) {
      const std::size_t Paren = Line.find('(');
      if (Paren == std::string::npos || Line[0] == '+' || Line[0] == '-') continue;
      const std::string Call = Line.substr(0, Paren);
      ++Total[Call];
      if (!Started) ++Before[Call];
      if (Line.rfind("read(0, \"f\"", 0) == 0) Started = true;
    }
  }
  ASSERT_TRUE(Started);
  int Points = 0, Killed = 0;
  for (const auto& [Call, Count] : Total) {
    for (int N = Before[Call] + 1; N <= Count; ++N) {
      SCOPED_TRACE(Call + " call " + std::to_string(N));
      Prepare();
      Finished Stopped = RunIn(Pool, "fk\x1b",
                               {"strace", "-o", "/dev/null", "-e", "trace=" + Call, "-e",
                                "inject=" + Call + ":signal=KILL:when=" + std::to_string(N), TAMBRIX_BINARY});
      ++Points;
      Killed += Stopped.Code == 128 + SIGKILL || Stopped.Code == 137;
      Finished Again = RunIn(Pool, "fk\x1b");
      EXPECT_EQ(Again.Code, 0) << Again.Err;
      EXPECT_EQ(Again.Err, "");
      fs::current_path(Pool);
      const std::string Picks = ReadFile("TAMBRIX.DAT");
      EXPECT_EQ(Occurrences(Picks, Old), 1u);
      for (const auto& Name : Players) {
        EXPECT_EQ(Occurrences(Picks, Entry(Name)), 1u) << Name;
        EXPECT_FALSE(fs::exists(UpperCase(Name) + ".PIX")) << Name;
      }
      EXPECT_EQ(Picks.size(), Old.size() + 3 * Entry("Ann").size());
      EXPECT_EQ(ReadFile("BAD.PIX"), Bad);
      EXPECT_EQ(NamesEndingIn(".new"), std::vector<std::string>{});
      fs::current_path(Dir);
      if (HasFailure()) return;
    }
  }
  std::cout << "kill points: " << Points << ", killed there: " << Killed << std::endl;
  EXPECT_GT(Killed, Points / 2);
}

// A claim left by a run that stopped is settled at the next start by what the picks file
// holds at the offset the claim names.
TEST_F(Reliability, ALeftoverClaimIsSettledAtStart) {
  const std::string Old = Entry("Old"), Ann = Entry("Ann");
  const std::string Offset = std::to_string(Old.size());
  struct Case {
    std::string Picks;         // the picks file the stopped run left
    std::string Claim;         // the claim's name
    std::string WantPicks;     // the picks file after the start
    bool BackAsPix;            // the file has its name back (else it is gone)
  } Cases[] = {
      {Old, "ANN.PIX.import-" + Offset + ".new", Old, true},                      // stopped before the append
      {Old + Ann, "ANN.PIX.import-" + Offset + ".new", Old + Ann, false},         // stopped after it
      {Old + Ann.substr(0, 100), "ANN.PIX.import-" + Offset + ".new", Old, true},  // an append torn by a power cut
      {Ann + Old, "ANN.PIX.import-" + Offset + ".new", Ann + Old, true},         // not there at that offset
      {Old + Ann, "ann.pix.import-" + Offset + ".new", Old + Ann, false},         // any letter case
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Claim + " with " + std::to_string(K.Picks.size()) + " bytes of picks");
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    fs::current_path(Dir);
    WritePool(0);
    WriteFile("TAMBRIX.DAT", K.Picks);
    WriteFile(K.Claim, Ann);
    ProgramRun Run("\x1b");
    EXPECT_EQ(Run.Outcome.ErrorText, "");
    EXPECT_EQ(ReadFile("TAMBRIX.DAT"), K.WantPicks);
    EXPECT_FALSE(fs::exists(K.Claim));
    const std::string Pix = K.Claim.substr(0, 7);
    EXPECT_EQ(fs::exists(Pix), K.BackAsPix);
    if (K.BackAsPix) {
      EXPECT_EQ(ReadFile(Pix), Ann);
    }
  }
  // A claim never takes the name back from a file that has it again; other names stay.
  WriteFile("ANN.PIX", "newer\r\n");
  WriteFile("ANN.PIX.import-0.new", Ann);
  WriteFile("NOTES.TXT.import-0.new", "mine");
  WriteFile("ANN.PIX.import-x.new", "mine too");
  ProgramRun Run("\x1b");
  EXPECT_EQ(ReadFile("ANN.PIX"), "newer\r\n");
  EXPECT_TRUE(fs::exists("ANN.PIX.import-0.new"));
  EXPECT_TRUE(fs::exists("NOTES.TXT.import-0.new"));
  EXPECT_TRUE(fs::exists("ANN.PIX.import-x.new"));
}

// A second run on a pool that one already runs is refused before it shows or writes
// anything; a killed run leaves no lock behind.
TEST_F(Reliability, OnePoolOneRunningProgram) {
  const fs::path Pool = Dir / "pool";
  fs::create_directory(Pool);
  fs::current_path(Pool);
  WritePool(1);
  WriteFile("WEIGHTS.DAT", DosLines({"1", "1", "1", "1", "1", "1"}));
  fs::current_path(Dir);
  int Keys[2];
  ASSERT_EQ(::pipe(Keys), 0);
  const fs::path FirstOut = Dir / "first.txt";
  pid_t First = ::fork();
  if (First == 0) {
    ::dup2(Keys[0], 0);
    ::close(Keys[1]);
    int O = ::open(FirstOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(O, 1);
    if (::chdir(Pool.c_str()) != 0) _exit(120);
    ::execl(TAMBRIX_BINARY, TAMBRIX_BINARY, static_cast<char*>(nullptr));
    _exit(121);
  }
  ::close(Keys[0]);
  for (int I = 0; I < 500 && ReadFile(FirstOut.string()).find("Choose an option") == std::string::npos; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(ReadFile(FirstOut.string()).find("Choose an option"), std::string::npos);
  // What the first run works on, and a temporary it might be writing.
  fs::current_path(Pool);
  WriteFile("WEIGHTS.DAT.Ab12Cd.new", "7\r\n");
  fs::current_path(Dir);
  const std::string Expected = "tambrix: the pool in " + fs::canonical(Pool).string() + " is in use by another tambrix (process " +
                               std::to_string(First) + "); only one may run on a pool at a time.\n";
  for (const std::string& Input : {std::string("w2\r2\r2\r2\r2\r2\rk\x1b"), std::string("\x1b")}) {
    Finished Second = RunIn(Pool, Input);
    EXPECT_EQ(Second.Code, 4);
    EXPECT_EQ(Second.Err, Expected);
    EXPECT_EQ(Second.Out, "");
  }
  fs::current_path(Pool);
  EXPECT_EQ(ReadFile("WEIGHTS.DAT"), DosLines({"1", "1", "1", "1", "1", "1"}));
  EXPECT_EQ(ReadFile("WEIGHTS.DAT.Ab12Cd.new"), "7\r\n");
  fs::current_path(Dir);
  ::kill(First, SIGKILL);
  ::waitpid(First, nullptr, 0);
  ::close(Keys[1]);
  // The lock died with the process; the next start removes what the killed run left.
  Finished Next = RunIn(Pool, "w2\r2\r2\r2\r2\r2\rk\x1b");
  EXPECT_EQ(Next.Code, 0) << Next.Err;
  fs::current_path(Pool);
  EXPECT_EQ(ReadFile("WEIGHTS.DAT"), DosLines({"2", "2", "2", "2", "2", "2"}));
  EXPECT_EQ(NamesEndingIn(".new"), std::vector<std::string>{});
}

// Whatever else writes to the picks file meanwhile, an append lands at its end.
TEST_F(Reliability, AppendsLandAtTheEnd) {
  WriteFile("TAMBRIX.DAT", "one\r\n");
  TextWriter Picks;
  ASSERT_EQ(Picks.OpenAppend("TAMBRIX.DAT"), 0);
  {
    std::ofstream Other("TAMBRIX.DAT", std::ios::binary | std::ios::app);
    Other << "two\r\n";
  }
  Picks.WriteLine("three");
  Picks.Flush();
  {
    std::ofstream Other("TAMBRIX.DAT", std::ios::binary | std::ios::app);
    Other << "four\r\n";
  }
  Picks.AppendDurably("five\r\n");
  Picks.Close();
  EXPECT_EQ(ReadFile("TAMBRIX.DAT"), "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
}

// Two replacements of one file at once never share a temporary file: each commits whole.
TEST_F(Reliability, ReplacementsHaveTemporaryFilesOfTheirOwn) {
  WriteFile("ROUND1.DAT", "old\r\n");
  ::chmod("ROUND1.DAT", 0640);
  FileReplacement A, B;
  ASSERT_EQ(A.Begin("ROUND1.DAT"), 0);
  ASSERT_EQ(B.Begin("ROUND1.DAT"), 0);
  A.Out().WriteLine("from a");
  B.Out().WriteLine("from b");
  EXPECT_EQ(NamesEndingIn(".new").size(), 2u);
  A.Commit();
  EXPECT_EQ(ReadFile("ROUND1.DAT"), "from a\r\n");
  B.Commit();
  EXPECT_EQ(ReadFile("ROUND1.DAT"), "from b\r\n");
  EXPECT_EQ(fs::status("ROUND1.DAT").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(NamesEndingIn(".new"), std::vector<std::string>{});
  // Left by a killed run: removed at the next start. Not ours: kept.
  WritePool(0);
  for (const char* Name : {"FIELD.DAT.new", "ROUND1.DAT.x9Y8z7.new", "WEIGHTS.DAT.AAAAAA.new", "NOTES.new",
                           "FIELD.DAT.toolong.new", "TAMBRIX.DAT.abcdef.new"})
    WriteFile(Name, "x");
  ProgramRun Run("\x1b");
  std::vector<std::string> Left = NamesEndingIn(".new");
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(Left, (std::vector<std::string>{"FIELD.DAT.toolong.new", "NOTES.new", "TAMBRIX.DAT.abcdef.new"}));
}

// Where a report name leads decides, not how it is typed.
TEST_F(Reliability, AReportNeverWritesAFileThePoolReads) {
  const fs::path Pool = Dir / "pool", Other = Dir / "other";
  fs::create_directory(Pool);
  fs::create_directory(Other);
  fs::current_path(Pool);
  WritePool(2);
  WriteFile("ANN.PIX", "waiting\r\n");
  fs::create_symlink("ROUND4.DAT", "dangling");
  fs::create_symlink("ANN.PIX", "topix");
  fs::create_symlink(Pool, "self");
  fs::create_symlink(Other / "REPORT.TXT", "away");
  fs::create_symlink(Pool / "WEIGHTS.DAT", Other / "back");
  fs::create_symlink("chain1", "chain2");
  fs::create_symlink("SYNONYMS.DAT", "chain1");
  const std::string Up = "../pool/";
  const std::pair<std::string, bool> Cases[] = {
      {"ROUND3.DAT", true},  {"round6.dat", true},         {"./WEIGHTS.DAT", true},
      {"Tambrix.Dat", true}, {"SYNONYMS.DAT", true},       {"FIELD.DAT", true},
      {Up + "ROUND5.DAT", true}, {(Pool / "tambrix.dat").string(), true}, {"self/self/Round1.dat", true},
      {"dangling", true},    {"topix", true},              {(Other / "back").string(), true},
      {"chain2", true},      {"NEW.PIX", true},            {(Other / "b.Pix").string(), true},
      {"x/../ROUND2.DAT", false},  // x does not exist: the name leads nowhere
      {"OUT.TXT", false},    {"ROUND7.DAT", false},        {"ROUND3.DAT.TXT", false},
      {"away", false},       {(Other / "ROUND3.DAT").string(), false}, {"PIX", false},
      {"", false},           {"self/", false},
  };
  Rig R;
  for (const auto& [Name, Refused] : Cases) EXPECT_EQ(IsPoolFile(Name), Refused) << Name;
  // Refused with the usual lines and asked again: the pool still starts cleanly after.
  ProgramRun Run(std::string("g") + "ROUND3.DAT\r" + "dangling\r" + "OK.TXT\r" + "k\x1b");
  EXPECT_NE(FindFrame(Run.Keys.Frames, "  ROUND3.DAT holds this pool's data; a report never replaces it.").size(), 0u);
  EXPECT_FALSE(fs::exists("ROUND3.DAT"));
  EXPECT_FALSE(fs::exists("ROUND4.DAT"));
  EXPECT_NE(ReadFile("OK.TXT").find("  In round 2 ..."), std::string::npos);
  ProgramRun Again("\x1b");
  EXPECT_EQ(Again.Outcome.ErrorText, "");
  EXPECT_EQ(Again.P.ResultsThrough, 2);
}

// A pick earns points only in a round that has been played: an empty pick never matches
// the empty winners of a round to come, even where the field has an empty team.
TEST_F(Reliability, EmptyPicksNeverScoreInRoundsNotPlayed) {
  const auto Field = TestField();
  auto Lines = [](const std::string& Name, const std::vector<std::string>& Teams, int Rounds) {
    std::vector<std::string> L{Name};
    for (const auto& Round : FirstTeamWins(Teams, Rounds)) L.insert(L.end(), Round.begin(), Round.end());
    L.resize(64, "");  // blank picks for the rounds after
    return DosLines(L);
  };
  // An empty team that wins game 1 of round 1 and that an entry carries forward.
  auto WithEmpty = Field;
  WithEmpty[0] = "";
  struct Case {
    std::vector<std::string> Field;
    int Rounds;
    std::string Entry;
    std::string Line;
  } Cases[] = {
      {Field, 2, Lines("", Field, 0), "After round 2 with 0 points:  "},
      {Field, 0, Lines("First", Field, 6), "After round 0 with 0 points:  First"},
      {Field, 6, Lines("", Field, 0), "After round 6 with 0 points:  "},
      {Field, 2, Lines("Half", Field, 2), "After round 2 with 64 points:  Half"},            // 32 * 1 + 16 * 2
      {WithEmpty, 1, Lines("Carry", WithEmpty, 6), "After round 1 with 32 points:  Carry"},  // round 1 only
      {WithEmpty, 3, Lines("Carry", WithEmpty, 6), "After round 3 with 88 points:  Carry"},  // 32 + 32 + 24
  };
  for (const Case& K : Cases) {
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    fs::current_path(Dir);
    WriteFile("FIELD.DAT", DosLines(K.Field));
    auto Winners = FirstTeamWins(K.Field, K.Rounds);
    for (int R = 1; R <= K.Rounds; ++R) WriteFile("ROUND" + std::to_string(R) + ".DAT", DosLines(Winners[R - 1]));
    WriteFile("WEIGHTS.DAT", DosLines({"1", "2", "3", "4", "5", "6"}));
    WriteFile("TAMBRIX.DAT", K.Entry);
    ProgramRun Run("pOUT.TXT\rk\x1b");
    EXPECT_EQ(Run.Outcome.ErrorText, "");
    EXPECT_NE(ReadFile("OUT.TXT").find(K.Line + "\r\n"), std::string::npos) << ReadFile("OUT.TXT");
  }
}

// A data file that is not a regular file reads as empty at once, however it was named.
TEST_F(Reliability, FilesThatAreNotRegularReadAsEmpty) {
  const fs::path Pool = Dir / "pool";
  struct Case {
    std::string Name;
    std::string Kind;  // "zero" (a link to /dev/zero), "device" (/dev/zero itself), "fifo" (a writer that never closes)
    std::string Input;
    std::string Shown;
  } Cases[] = {
      {"FIELD.DAT", "zero", "\x1b", "Unexpected end of file in results file for round0!"},
      {"FIELD.DAT", "fifo", "\x1b", "Unexpected end of file in results file for round0!"},
      {"ROUND1.DAT", "zero", "\x1b", "Unexpected end of file in results file for round1!"},
      {"X.PIX", "zero", "fk\x1b", "  Skipping PIX file X.PIX - it is screwed up"},
      {"X.PIX", "fifo", "fk\x1b", "  Skipping PIX file X.PIX - it is screwed up"},
      {"WEIGHTS.DAT", "zero", "pk\x1b", "  Did not find enough weights in the weights file."},
      {"TAMBRIX.DAT", "fifo", "pOUT.TXT\rk\x1b", "Hit any key"},
      {"SYNONYMS.DAT", "zero", "gOUT.TXT\rk\x1b", "Hit any key"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name + " as " + K.Kind);
    fs::remove_all(Pool);
    fs::create_directory(Pool);
    fs::current_path(Pool);
    if (K.Name != "FIELD.DAT") WritePool(0);
    if (K.Name == "TAMBRIX.DAT") WriteFile("WEIGHTS.DAT", DosLines({"1", "1", "1", "1", "1", "1"}));
    int Writer = -1;
    if (K.Kind == "zero") fs::create_symlink("/dev/zero", K.Name);
    if (K.Kind == "fifo") {
      ASSERT_EQ(::mkfifo(K.Name.c_str(), 0644), 0);
      Writer = ::open(K.Name.c_str(), O_RDWR | O_NONBLOCK);  // holds the FIFO open for writing
      ASSERT_GE(Writer, 0);
      ASSERT_EQ(::write(Writer, "Team", 4), 4);  // no line end, ever
    }
    fs::current_path(Dir);
    Finished Run = RunIn(Pool, K.Input, {}, 5000);
    if (Writer >= 0) ::close(Writer);
    EXPECT_EQ(Run.Code, 0) << Run.Err;
    EXPECT_NE((Run.Out + Run.Err).find(K.Shown), std::string::npos) << Run.Out << Run.Err;
  }
}

// Every read of a large picks file lands on a page boundary, however the lines fall.
TEST_F(Reliability, ReadsOfThePicksFileArePageAligned) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  const fs::path Pool = Dir / "pool";
  fs::create_directory(Pool);
  fs::current_path(Pool);
  WritePool(1);
  WriteFile("WEIGHTS.DAT", DosLines({"1", "1", "1", "1", "1", "1"}));
  std::string Picks;
  for (int E = 0; E < 12000; ++E) Picks += Entry(std::string(static_cast<std::size_t>(E % 29), 'n') + std::to_string(E));
  WriteFile("TAMBRIX.DAT", Picks);
  fs::current_path(Dir);
  const fs::path Trace = Dir / "reads.txt";
  Finished Run = RunIn(Pool, "pNUL\rk\x1b",
                       {"strace", "-o", Trace.string(), "-e", "trace=openat,read,close", "-e", "raw=read", TAMBRIX_BINARY});
  ASSERT_EQ(Run.Code, 0) << Run.Err;
  std::istringstream Lines(ReadFile(Trace.string()));
  std::string Line, Fd;
  int Reads = 0;
  const std::regex Opened(R"re(^openat\(AT_FDCWD, "TAMBRIX\.DAT", .*\) += (\d+)$)re");
  const std::regex Read(R"re(^read\(0x([0-9a-f]+), 0x([0-9a-f]+), 0x[0-9a-f]+\) += .*$)re");
  std::smatch M;
  while (std::getline(Lines, Line)) {
    if (std::regex_match(Line, M, Opened)) Fd = M[1];
    else if (Line.rfind("close(" + Fd + ")", 0) == 0) Fd.clear();
    else if (!Fd.empty() && std::regex_match(Line, M, Read) && std::stoul(M[1], nullptr, 16) == std::stoul(Fd)) {
      ++Reads;
      EXPECT_EQ(std::stoull(M[2], nullptr, 16) % 4096, 0u) << Line;
    }
  }
  EXPECT_GT(Reads, 5);  // the file is several buffers long
}
