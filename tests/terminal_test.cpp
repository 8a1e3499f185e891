// The real binary on a pseudo-terminal, and headless through pipes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "pty_run.h"

namespace {

using Terminal = PoolDir;

}  // namespace

TEST_F(Terminal, MenuKeysGlyphsAndTheTerminalGivenBack) {
  auto Field = TestField();
  Field[0] = "\x1b[2JBoom\x07\x08";
  WriteFile("FIELD.DAT", DosLines(Field));
  auto Winners = FirstTeamWins(Field, 5);
  for (int R = 1; R <= 5; ++R) WriteFile("ROUND" + std::to_string(R) + ".DAT", DosLines(Winners[R - 1]));
  PtyRun Run(Dir);
  ASSERT_TRUE(Run.WaitFor("TAMBRIX for DOS - version 93-01")) << Run.Output;
  EXPECT_NE(Run.Output.find("\x1b[?1049h"), std::string::npos);  // the alternate screen
  EXPECT_NE(Run.Output.find("\x1b[97m"), std::string::npos);      // bright white text
  EXPECT_NE(Run.Output.find("\x1b[41m"), std::string::npos);      // on red
  ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks"));
  // F1 and Alt-N are two-code keys: an invalid option whose second code the pause takes.
  // Were either read as Escape, the program would end here.
  Run.Send("\x1bOP");
  Run.Send("\x1bn");
  Run.Send("\x1b[15~");  // F5
  Run.Send("r");
  ASSERT_TRUE(Run.WaitFor("Round: 6")) << Run.Output;
  EXPECT_NE(Run.Output.find("←[2JBoom•◘"), std::string::npos);
  EXPECT_EQ(Run.Output.find("\x1b[2JBoom"), std::string::npos);
  Run.Send("\x1bm");  // Alt-M sends the code of "2" second: no choice
  Run.Send("\x1b[11~");
  Run.Send(".");
  ASSERT_TRUE(Run.WaitFor("Hit any key to continue"));
  Run.Send("k");
  ASSERT_TRUE(Run.WaitFor("Results are in through round 6"));
  Run.Send("\x1b");
  EXPECT_EQ(Run.WaitExit(), 0);
  EXPECT_TRUE(Run.ModesRestored());
  EXPECT_NE(Run.Output.rfind("\x1b[?1049l"), std::string::npos);
  EXPECT_EQ(ReadFile("ROUND6.DAT"), Winners[4][1] + "\r\n");
}

TEST_F(Terminal, SignalsAndTheBreakKeyGiveTheTerminalBack) {
  for (int Signal : {SIGTERM, SIGHUP, SIGINT, 0}) {
    PtyRun Run(Dir);
    ASSERT_TRUE(Run.WaitFor("S) Set up the field of teams"));
    Run.Send("s");
    ASSERT_TRUE(Run.WaitFor("Hit any key"));
    Run.Send("k");
    ASSERT_TRUE(Run.WaitFor("team #1:"));
    if (Signal) ::kill(Run.Pid, Signal);
    else Run.Send("\x03");
    EXPECT_EQ(Run.WaitExit(), 0) << Signal;
    EXPECT_TRUE(Run.ModesRestored()) << Signal;
    // The screen it ended on is written out once the terminal is back.
    EXPECT_NE(Run.Output.rfind("For region 1, team #1:"), std::string::npos);
    EXPECT_FALSE(fs::exists("FIELD.DAT"));
    EXPECT_FALSE(fs::exists("FIELD.DAT.new"));
  }
}

TEST_F(Terminal, HeadlessThroughPipes) {
  WritePool(1);
  std::string Command = std::string("printf 'x\\0;\\033' | ") + TAMBRIX_BINARY + " > out.txt 2> err.txt";
  EXPECT_EQ(std::system(Command.c_str()), 0);
  auto Out = ReadFile("out.txt");
  // Three screens, each 25 rows then a form feed line: the menu, the pause, the menu.
  std::size_t Frames = 0;
  for (std::size_t At = 0; (At = Out.find("\f\n", At)) != std::string::npos; At += 2) ++Frames;
  EXPECT_EQ(Frames, 3u);
  EXPECT_NE(Out.find("  Results are in through round 1\n"), std::string::npos);
  EXPECT_EQ(ReadFile("err.txt"), "");
  Command = std::string("printf 'r11' | ") + TAMBRIX_BINARY + " > out.txt 2> err.txt";
  int Status = std::system(Command.c_str());
  EXPECT_EQ(WEXITSTATUS(Status), 3);
  EXPECT_NE(ReadFile("err.txt").find("tambrix: the input ended while a key was awaited"), std::string::npos);
  EXPECT_FALSE(fs::exists("ROUND2.DAT"));
  EXPECT_FALSE(fs::exists("ROUND2.DAT.new"));
}

TEST_F(Terminal, NamesFromFilesCannotDriveTheTerminalAndARunTimeStopGivesItBack) {
  WritePool(1);
  WriteFile("EVIL.PIX", "\x1b]0;owned\x07\x1b[31m\x82t\xe9\x08\x08Z\r\nnot a team\r\n");
  PtyRun Run(Dir);
  ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks"));
  Run.Send("f");
  ASSERT_TRUE(Run.WaitFor("it is screwed up")) << Run.Output;
  EXPECT_NE(Run.Output.find("←]0;owned•←[31métΘ◘◘Z"), std::string::npos);
  EXPECT_EQ(Run.Output.find("\x1b]0;owned"), std::string::npos);
  EXPECT_EQ(Run.Output.find("\x07"), std::string::npos);
  Run.Send("k");
  ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks"));
  Run.Send("g");
  ASSERT_TRUE(Run.WaitFor("Send report to:"));
  Run.Send("/dev/full\r");
  EXPECT_EQ(Run.WaitExit(), 2);
  EXPECT_TRUE(Run.ModesRestored());
  EXPECT_NE(Run.Output.find("Runtime error 28: No space left on device"), std::string::npos);
}

TEST_F(Terminal, EightColourTerminalsShowBrightWhiteOnRedToo) {
  PtyRun Run(Dir, {}, "screen");
  ASSERT_TRUE(Run.WaitFor("S) Set up the field of teams")) << Run.Output;
  EXPECT_NE(Run.Output.find("\x1b[41m"), std::string::npos);  // red background
  // Bold for bright white, by itself or through the combined attribute sequence.
  EXPECT_TRUE(Run.Output.find("\x1b[1m") != std::string::npos || Run.Output.find("\x1b[0;1m") != std::string::npos);
  Run.Send("\x1b");
  EXPECT_EQ(Run.WaitExit(), 0);
  EXPECT_TRUE(Run.ModesRestored());
}

TEST_F(Terminal, ATooSmallTerminalGetsANoticeUntilItIsEnlarged) {
  PtyRun Run(Dir);
  ASSERT_TRUE(Run.WaitFor("S) Set up the field of teams"));
  auto Resize = [&](unsigned short Rows, unsigned short Columns) {
    struct winsize Size {};
    Size.ws_row = Rows;
    Size.ws_col = Columns;
    ::ioctl(Run.Master, TIOCSWINSZ, &Size);
    ::kill(Run.Pid, SIGWINCH);
  };
  Resize(20, 60);
  ASSERT_TRUE(Run.WaitFor("TAMBRIX needs a terminal")) << Run.Output;
  Resize(30, 100);
  ASSERT_TRUE(Run.WaitFor("S) Set up the field of teams")) << Run.Output;
  Run.Send("\x1b");
  EXPECT_EQ(Run.WaitExit(), 0);
  EXPECT_TRUE(Run.ModesRestored());
}

TEST_F(Terminal, EscapeRightBeforeAResizeStillCounts) {
  for (int Try = 0; Try < 3; ++Try) {
    PtyRun Run(Dir);
    ASSERT_TRUE(Run.WaitFor("S) Set up the field of teams"));
    // Escape, then at once a resize: both reach the program before it has read the key.
    ASSERT_EQ(::write(Run.Master, "\x1b", 1), 1);
    struct winsize Size {};
    Size.ws_row = 30;
    Size.ws_col = static_cast<unsigned short>(90 + Try);
    ::ioctl(Run.Master, TIOCSWINSZ, &Size);
    EXPECT_EQ(Run.WaitExit(), 0) << "try " << Try;
    EXPECT_TRUE(Run.ModesRestored());
  }
}

namespace {

// One entry: Name, then the first team of every game winning.
std::string FirstTeamEntry(const std::string& Name) {
  std::vector<std::string> Lines{Name};
  for (const auto& Round : FirstTeamWins(TestField(), 6)) Lines.insert(Lines.end(), Round.begin(), Round.end());
  return DosLines(Lines);
}

// Ctrl-C (sent as its byte, which the terminal turns into SIGINT during work) and the
// stop signals.
const int StopsDuringWork[] = {SIGTERM, SIGHUP, SIGINT, 0};

}  // namespace

// A standings report to a destination that takes it slowly (a FIFO read a little, then not
// at all): a stop ends the run at once, with the terminal given back.
TEST_F(Terminal, AStopEndsALongStandingsReport) {
  WritePool(1);
  WriteFile("WEIGHTS.DAT", DosLines({"1", "1", "1", "1", "1", "1"}));
  std::string Picks;
  for (int E = 0; E < 30000; ++E) Picks += FirstTeamEntry("Player " + std::to_string(E));
  WriteFile("TAMBRIX.DAT", Picks);
  for (int Stop : StopsDuringWork) {
    SCOPED_TRACE(Stop);
    fs::remove("SLOW.TXT");
    ASSERT_EQ(::mkfifo("SLOW.TXT", 0644), 0);
    int Reader = ::open("SLOW.TXT", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Reader, 0);
    PtyRun Run(Dir);
    ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks"));
    Run.Send("p");
    ASSERT_TRUE(Run.WaitFor("Send report to:"));
    Run.Send("SLOW.TXT\r");
    // The report is under way once its first bytes arrive; then nobody reads.
    char Some[4096];
    bool Started = false;
    const auto Patience = std::chrono::steady_clock::now() + std::chrono::milliseconds(PtyPatienceMs);
    while (!Started && std::chrono::steady_clock::now() < Patience) {
      Started = ::read(Reader, Some, sizeof Some) > 0;
      if (!Started) Run.ReadSome(10);
    }
    ASSERT_TRUE(Started);
    if (Stop) ::kill(Run.Pid, Stop);
    else ASSERT_EQ(::write(Run.Master, "\x03", 1), 1);
    // Not stopped, the report would wait on the FIFO for ever.
    EXPECT_EQ(Run.WaitExit(), 0);
    EXPECT_TRUE(Run.ModesRestored());
    ::close(Reader);
  }
}

// A stop during an import of many files ends it between two files or before an entry is
// written: every file is then either imported once or still there.
TEST_F(Terminal, AStopEndsALongImport) {
  WritePool(0);
  constexpr int Files = 4000;
  for (int Stop : StopsDuringWork) {
    SCOPED_TRACE(Stop);
    WriteFile("TAMBRIX.DAT", "");
    for (int I = 0; I < Files; ++I) WriteFile("P" + std::to_string(I) + ".PIX", FirstTeamEntry("P" + std::to_string(I)));
    PtyRun Run(Dir);
    ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks"));
    ASSERT_EQ(::write(Run.Master, "f", 1), 1);
    ASSERT_TRUE(Run.WaitFor("Processing PIX file"));
    if (Stop) ::kill(Run.Pid, Stop);
    else ASSERT_EQ(::write(Run.Master, "\x03", 1), 1);
    EXPECT_EQ(Run.WaitExit(), 0);
    EXPECT_TRUE(Run.ModesRestored());
    const std::string Picks = ReadFile("TAMBRIX.DAT");
    int Imported = 0, Left = 0;
    std::size_t Whole = 0;
    for (int I = 0; I < Files; ++I) {
      const std::string Name = "P" + std::to_string(I);
      const bool In = Picks.find(FirstTeamEntry(Name)) != std::string::npos;
      Whole += In ? FirstTeamEntry(Name).size() : 0;
      const bool There = fs::exists(Name + ".PIX");
      EXPECT_NE(In, There) << Name;
      Imported += In;
      Left += There;
    }
    EXPECT_GT(Left, 0);  // stopped part-way
    EXPECT_EQ(Picks.size(), Whole);  // whole entries only
    for (const auto& E : fs::directory_iterator("."))
      EXPECT_NE(E.path().extension(), ".new") << E.path();
    for (int I = 0; I < Files; ++I) fs::remove("P" + std::to_string(I) + ".PIX");
  }
}
