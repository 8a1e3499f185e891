// How the real binary behaves as a terminal program: the 24-row window, keys typed under
// the size notice, what reaches standard error, --help and --version, terminals that
// cannot show the screen, redirected output and NO_COLOR.
#include <regex>

#include "pty_run.h"

namespace {

using TerminalUse = PoolDir;

// The binary inside a tmux session of its own (a private server), so the test reads the
// terminal as the user sees it, row by row, after curses has drawn it.
class TmuxRun {
 public:
  TmuxRun(const fs::path& Directory, int Rows) : Socket((Directory / "tmux.sock").string()) {
    Tmux("-f /dev/null new-session -d -x 80 -y " + std::to_string(Rows) + " -c '" + Directory.string() +
         "' 'env LANG=C.UTF-8 " + TAMBRIX_BINARY + "; sleep 30'");
  }
  ~TmuxRun() { Tmux("kill-server"); }
  static bool Available() { return std::system("tmux -V > /dev/null 2>&1") == 0; }
  void Keys(const std::string& Keys) { Tmux("send-keys -l '" + Keys + "'"); }
  void Key(const std::string& Name) { Tmux("send-keys " + Name); }
  // The rows of the terminal, trailing blanks trimmed.
  std::vector<std::string> Rows() {
    std::vector<std::string> Out = FrameRows(Capture("capture-pane -p"));
    for (auto& Row : Out) Row.erase(Row.find_last_not_of(' ') + 1);
    return Out;
  }
  // Waits until some row holds Needle.
  bool WaitFor(const std::string& Needle) {
    return WaitUntil([&](const std::vector<std::string>& Shown) {
      for (const auto& Row : Shown)
        if (Row.find(Needle) != std::string::npos) return true;
      return false;
    });
  }
  // Waits until the terminal shows exactly Expected; the rows shown last.
  std::vector<std::string> WaitForRows(const std::vector<std::string>& Expected) {
    std::vector<std::string> Shown;
    WaitUntil([&](const std::vector<std::string>& Now) { return (Shown = Now) == Expected; });
    return Shown;
  }
  std::pair<int, int> Cursor() {
    std::string Text = Capture("display-message -p '#{cursor_x} #{cursor_y}'");
    int X = 0, Y = 0;
    std::sscanf(Text.c_str(), "%d %d", &X, &Y);
    return {X + 1, Y + 1};
  }

 private:
  int Tmux(const std::string& Command) { return std::system(("tmux -S '" + Socket + "' " + Command + " > /dev/null 2>&1").c_str()); }
  std::string Capture(const std::string& Command) {
    std::string Out;
    FILE* Pipe = ::popen(("tmux -S '" + Socket + "' " + Command).c_str(), "r");
    char Buffer[4096];
    for (std::size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Out.append(Buffer, Got);
    ::pclose(Pipe);
    return Out;
  }
  template <typename Test>
  bool WaitUntil(Test Holds) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(PtyPatienceMs);
    for (;;) {
      if (Holds(Rows())) return true;
      if (std::chrono::steady_clock::now() > End) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::string Socket;
};

// The rows First..First+23 of a frame of the model.
std::vector<std::string> Window(const std::string& Frame, int First) {
  auto Rows = FrameRows(Frame);
  return std::vector<std::string>(Rows.begin() + (First - 1), Rows.begin() + (First - 1) + 24);
}

}  // namespace

TEST_F(TerminalUse, TwentyFourRowsShowTheRowsThatHoldTheCursor) {
  if (!TmuxRun::Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  WritePool(2);
  // The same keys through the model: the screens the terminal must show a window of.
  ProgramRun Model("g\r");
  const std::string Menu = Model.Keys.Frames.front();
  const std::string Report = Model.LastFrame();
  ASSERT_NE(Report.find("Hit any key to continue"), std::string::npos);
  ASSERT_EQ(Model.Keys.Cursors.back().second, 25);  // the report scrolled to the bottom

  TmuxRun Run(Dir, 24);
  ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks")) << Menu;
  EXPECT_EQ(Run.WaitForRows(Window(Menu, 1)), Window(Menu, 1));  // the menu begins at row 1, row 25 is empty
  EXPECT_EQ(Run.Cursor(), Model.Keys.Cursors.front());
  Run.Keys("g");
  ASSERT_TRUE(Run.WaitFor("Send report to:"));
  Run.Key("Enter");
  ASSERT_TRUE(Run.WaitFor("Hit any key to continue"));
  EXPECT_EQ(Run.WaitForRows(Window(Report, 2)), Window(Report, 2));  // the cursor on row 25: rows 2..25
  EXPECT_EQ(Run.Cursor(), std::make_pair(Model.Keys.Cursors.back().first, 24));
  Run.Keys("k");  // back to the menu: the window moves up again
  ASSERT_TRUE(Run.WaitFor("Choose an option"));
  EXPECT_EQ(Run.WaitForRows(Window(Menu, 1)), Window(Menu, 1));
}

TEST_F(TerminalUse, KeysTypedUnderTheSizeNoticeAreThrownAway) {
  WritePool(1);  // no weights: P would end the run with a fatal message
  struct Case {
    std::string Typed;
    bool Ends;  // the break key still ends the run under the notice
  };
  for (const Case& K : std::vector<Case>{{"p", false}, {"g\r", false}, {"\x1b", false}, {"\x03", true}}) {
    PtyRun Run(Dir, PtySetup().Size(24, 80));
    ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks")) << "80x24 shows the menu";
    EXPECT_EQ(Run.Output.find("TAMBRIX needs a terminal"), std::string::npos);
    Run.Resize(23, 80);
    ASSERT_TRUE(Run.WaitFor("TAMBRIX needs a terminal")) << Run.Output;
    ASSERT_TRUE(Run.WaitFor("by 24 rows"));
    Run.Send(K.Typed);
    if (K.Ends) {
      EXPECT_EQ(Run.WaitExit(), 0);
      EXPECT_TRUE(Run.ModesRestored());
      continue;
    }
    Run.Resize(24, 80);
    ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks")) << Run.Output;
    // Keys are taken in the order typed: a blind key that got through would have drawn its
    // screen before this Escape ends the run, and all of it is read by then.
    Run.Send("\x1b");
    EXPECT_EQ(Run.WaitExit(), 0) << K.Typed << " ended the run while typed blind";
    EXPECT_TRUE(Run.ModesRestored());
    EXPECT_EQ(Run.Output.find("You must go through the weights option"), std::string::npos) << K.Typed;
    EXPECT_EQ(Run.Output.find("Send report to"), std::string::npos) << K.Typed;
  }
}

TEST_F(TerminalUse, OnlyAnEndingWithSomethingToTellWritesStandardError) {
  WritePool(1);
  struct Case {
    std::string Name;
    std::vector<std::string> Args;
    int Signal;        // sent at the menu; 0: the keys are typed instead
    std::string Keys;
    int Exit;
    std::string Error;  // what standard error must hold ("" for nothing)
  };
  const std::vector<Case> Cases = {
      {"SIGTERM", {}, SIGTERM, "", 0, ""},
      {"SIGINT", {}, SIGINT, "", 0, ""},
      {"SIGHUP", {}, SIGHUP, "", 0, ""},
      {"Ctrl-C", {}, 0, "\x03", 0, ""},
      {"Ctrl-C at a prompt", {}, 0, "w\x03", 0, ""},
      {"Escape", {}, 0, "\x1b", 0, ""},
      {"invalid parameter", {"FOO"}, 0, "", 0, "  Invalid parameter: \"FOO\"\n"},
      {"run-time stop", {}, 0, "g/dev/full\r", 2, "Runtime error 28: No space left on device"},
  };
  for (const Case& K : Cases) {
    PtyRun Run(Dir, PtySetup(K.Args).Errors(Dir / "err.txt"));
    if (K.Args.empty()) {
      ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks")) << K.Name;
    }
    if (K.Keys == "w\x03") {
      Run.Send("w");
      ASSERT_TRUE(Run.WaitFor("Enter an integer value for round 1:")) << K.Name;
      Run.Send("\x03");
    } else if (K.Keys == "g/dev/full\r") {
      Run.Send("g");
      ASSERT_TRUE(Run.WaitFor("Send report to:")) << K.Name;
      Run.Send("/dev/full\r");
    } else if (!K.Keys.empty()) {
      Run.Send(K.Keys);
    }
    if (K.Signal) ::kill(Run.Pid, K.Signal);
    EXPECT_EQ(Run.WaitExit(), K.Exit) << K.Name;
    EXPECT_TRUE(Run.ModesRestored()) << K.Name;
    const std::string Error = ReadFile("err.txt");
    if (K.Error.empty()) EXPECT_EQ(Error, "") << K.Name;
    else EXPECT_NE(Error.find(K.Error), std::string::npos) << K.Name << ": " << Error;
  }
}

TEST_F(TerminalUse, HelpAndVersionPrintAndLeaveTheTerminalAlone) {
  struct Case {
    std::string Parameter;
    std::vector<std::string> Holds;
  };
  const std::vector<Case> Cases = {
      {"--help", {"Usage: tambrix [/DEBUG]\n", "/DEBUG", "FIELD.DAT", "TAMBRIX.DAT", "*.PIX", "man tambrix"}},
      {"-h", {"Usage: tambrix [/DEBUG]\n"}},
      {"--version", {"tambrix", "93-01\n"}},
  };
  for (const Case& K : Cases) {
    PtyRun Run(Dir, PtySetup({K.Parameter, "/DEBUG"}).Output(Dir / "out.txt"));
    EXPECT_EQ(Run.WaitExit(), 0) << K.Parameter;
    EXPECT_EQ(Run.Output, "") << K.Parameter << ": the terminal was touched";
    EXPECT_TRUE(Run.ModesRestored());
    const std::string Out = ReadFile("out.txt");
    for (const std::string& Text : K.Holds) EXPECT_NE(Out.find(Text), std::string::npos) << K.Parameter << ": " << Text;
    EXPECT_EQ(Out.find("Invalid parameter"), std::string::npos);
  }
  // Everything else is still an invalid parameter.
  for (const char* Other : {"--HELP", "-help", "--versions", "help", "-V", "--"}) {
    std::string Command = std::string("printf '' | ") + TAMBRIX_BINARY + " '" + Other + "' > out.txt 2> err.txt";
    EXPECT_EQ(WEXITSTATUS(std::system(Command.c_str())), 0) << Other;
    EXPECT_EQ(ReadFile("err.txt"), std::string("  Invalid parameter: \"") + Other + "\"\n") << Other;
  }
}

TEST_F(TerminalUse, ATerminalThatCannotShowTheScreenIsToldSo) {
  WritePool(1);
  struct Case {
    const char* Term;
    std::string Says;
  };
  const std::vector<Case> Cases = {
      {"dumb", "\"dumb\" terminal cannot place the cursor"},
      {nullptr, "TERM is not set"},
      {"", "TERM is not set"},
      {"no-such-terminal-type", "\"no-such-terminal-type\" is unknown"},
  };
  for (const Case& K : Cases) {
    PtyRun Run(Dir, PtySetup({}, K.Term).Errors(Dir / "err.txt"));
    EXPECT_EQ(Run.WaitExit(), 1) << K.Says;
    EXPECT_EQ(Run.Output, "") << K.Says << ": junk on the terminal";
    EXPECT_TRUE(Run.ModesRestored());
    const std::string Error = ReadFile("err.txt");
    EXPECT_EQ(Error.rfind("tambrix: cannot show the screen: ", 0), 0u) << Error;
    EXPECT_NE(Error.find(K.Says), std::string::npos) << Error;
    EXPECT_NE(Error.find("xterm-256color"), std::string::npos) << "says what to do: " << Error;
    EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), 1) << Error;
    EXPECT_EQ(Error.back(), '\n');
  }
}

TEST_F(TerminalUse, RedirectedOutputStillDrawsOnTheTerminal) {
  WritePool(1);
  PtyRun Run(Dir, PtySetup().Output(Dir / "out.txt"));
  ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks")) << Run.Output;
  Run.Send("g");
  ASSERT_TRUE(Run.WaitFor("Send report to:"));
  Run.Send("\r");
  ASSERT_TRUE(Run.WaitFor("Team 63 defeated Team 64"));  // a report to the screen too
  Run.Send("k");
  Run.Send("\x1b");
  EXPECT_EQ(Run.WaitExit(), 0);
  EXPECT_TRUE(Run.ModesRestored());
  EXPECT_NE(Run.Output.rfind("\x1b[?1049l"), std::string::npos);
  EXPECT_EQ(ReadFile("out.txt"), "");  // no headless frames
}

TEST_F(TerminalUse, NoColourDrawsInTheTerminalsOwnColours) {
  WritePool(1);
  // A colour of the eight, the bright sixteen or the 256 (not 39 and 49, the default ones).
  const std::regex Colour("\x1b\\[([0-9]*;)*(3[0-8]|4[0-8]|9[0-7]|10[0-7])(;[0-9]*)*m");
  for (const char* Term : {"xterm-256color", "screen"}) {
    for (const char* Value : {"1", "no", ""}) {
      const bool Plain = *Value != 0;  // an empty NO_COLOR counts as not set
      PtyRun Run(Dir, PtySetup({}, Term).Set("NO_COLOR", Value));
      ASSERT_TRUE(Run.WaitFor("C) Create a .PIX file of your picks")) << Run.Output;
      Run.Send("\x1b");
      EXPECT_EQ(Run.WaitExit(), 0);
      EXPECT_EQ(std::regex_search(Run.Output, Colour), !Plain) << Term << " NO_COLOR=" << Value;
      if (Plain) {
        EXPECT_EQ(Run.Output.find("\x1b[1m"), std::string::npos) << "no bold for bright text either";
        EXPECT_NE(Run.Output.find("TAMBRIX for DOS - version 93-01"), std::string::npos);
      }
    }
  }
}
