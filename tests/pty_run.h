// The real binary on a pseudo-terminal of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <thread>
#include <utility>

#include "helpers.h"

// How the binary is started: the terminal's size and type, the environment, and where
// standard output and error go when not to the terminal.
struct PtySetup {
  explicit PtySetup(std::vector<std::string> Parameters = {}, const char* Type = "xterm-256color")
      : Args(std::move(Parameters)), Term(Type) {}
  PtySetup& Size(unsigned short R, unsigned short C) { Rows = R; Columns = C; return *this; }
  PtySetup& Set(const std::string& Name, const std::string& Value) { Environment.emplace_back(Name, Value); return *this; }
  PtySetup& Output(const fs::path& File) { OutputFile = File.string(); return *this; }
  PtySetup& Errors(const fs::path& File) { ErrorFile = File.string(); return *this; }
  std::vector<std::string> Args;
  const char* Term;  // nullptr: TERM unset
  unsigned short Rows = 25, Columns = 80;
  std::vector<std::pair<std::string, std::string>> Environment;
  std::string OutputFile, ErrorFile;
};

// How long a wait for the program may take: generous, because the suite runs in parallel
// with sanitizer builds on a loaded machine; a wait that succeeds returns at once.
constexpr int PtyPatienceMs = 30000;

class PtyRun {
 public:
  explicit PtyRun(const fs::path& Directory, std::vector<std::string> Args = {}, const char* Term = "xterm-256color")
      : PtyRun(Directory, PtySetup(std::move(Args), Term)) {}
  PtyRun(const fs::path& Directory, PtySetup Setup) {
    struct winsize Size {};
    Size.ws_row = Setup.Rows;
    Size.ws_col = Setup.Columns;
    // The modes are read before the child runs, so that they are the ones it was given.
    int Slave = -1;
    if (::openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0) return;
    tcgetattr(Master, &Original);
    Pid = ::fork();
    if (Pid == 0) {
      ::close(Master);
      if (::login_tty(Slave) != 0) _exit(119);
      if (::chdir(Directory.c_str()) != 0) _exit(120);
      if (Setup.Term) ::setenv("TERM", Setup.Term, 1);
      else ::unsetenv("TERM");
      ::setenv("LANG", "C.UTF-8", 1);
      ::unsetenv("ESCDELAY");
      ::unsetenv("NO_COLOR");
      for (auto& [Name, Value] : Setup.Environment) ::setenv(Name.c_str(), Value.c_str(), 1);
      auto Redirect = [](const std::string& File, int Fd) {
        if (File.empty()) return;
        int To = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (To < 0 || ::dup2(To, Fd) < 0) _exit(122);
        ::close(To);
      };
      Redirect(Setup.OutputFile, 1);
      Redirect(Setup.ErrorFile, 2);
      std::vector<char*> Argv{const_cast<char*>(TAMBRIX_BINARY)};
      for (auto& A : Setup.Args) Argv.push_back(A.data());
      Argv.push_back(nullptr);
      ::execv(TAMBRIX_BINARY, Argv.data());
      _exit(121);
    }
    ::close(Slave);
  }
  ~PtyRun() {
    if (Pid > 0 && !Exited) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
    ::close(Master);
  }
  // Reads until Needle has appeared after the mark, or the time is up.
  bool WaitFor(const std::string& Needle, int Millis = PtyPatienceMs) {
    auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Millis);
    while (Output.find(Needle, Mark) == std::string::npos) {
      if (std::chrono::steady_clock::now() > End) return false;
      if (!ReadSome(50) && Exited) return false;
    }
    Mark = Output.find(Needle, Mark) + Needle.size();
    return true;
  }
  bool ReadSome(int Millis) {
    struct pollfd P {Master, POLLIN, 0};
    if (::poll(&P, 1, Millis) <= 0) return false;
    char Buffer[4096];
    ssize_t Got = ::read(Master, Buffer, sizeof Buffer);
    if (Got <= 0) return false;
    Output.append(Buffer, static_cast<std::size_t>(Got));
    return true;
  }
  void Send(const std::string& Bytes) {
    ASSERT_EQ(::write(Master, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // lets Escape stand alone
  }
  int WaitExit(int Millis = PtyPatienceMs) {
    auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Millis);
    int Status = 0;
    while (::waitpid(Pid, &Status, WNOHANG) == 0) {
      ReadSome(20);
      if (std::chrono::steady_clock::now() > End) return -1;
    }
    Exited = true;
    while (ReadSome(20)) {
    }
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  }
  // Gives the terminal a new size, as a window manager would.
  void Resize(unsigned short Rows, unsigned short Columns) {
    struct winsize Size {};
    Size.ws_row = Rows;
    Size.ws_col = Columns;
    ::ioctl(Master, TIOCSWINSZ, &Size);
    ::kill(Pid, SIGWINCH);
  }
  bool ModesRestored() {
    struct termios Now;
    tcgetattr(Master, &Now);
    return Now.c_lflag == Original.c_lflag && Now.c_iflag == Original.c_iflag && Now.c_oflag == Original.c_oflag;
  }
  pid_t Pid = -1;
  int Master = -1;
  bool Exited = false;
  std::string Output;
  std::size_t Mark = 0;
  struct termios Original;
};
