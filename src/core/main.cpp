/*
 * Settles what can end the program early, then picks a console backend and runs the pool on it.
 * The order matters: help and version need no lock, and the lock is tried before a backend exists.
 * The backend is stopped before the error text is written, so that the text lands on the restored
 * terminal.
 */
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <memory>

#include "console/backends.h"
#include "core/pool_lock.h"
#include "core/program.h"

namespace {

std::string ProgramPath(const char* Argv0) {
  char Path[PATH_MAX];
  // readlink adds no terminator, so the returned length bounds the string.
  ssize_t Length = ::readlink("/proc/self/exe", Path, sizeof Path - 1);
  if (Length <= 0) return Argv0 ? Argv0 : "";
  return std::string(Path, static_cast<std::size_t>(Length));
}

}  // namespace

int main(int Argc, char** Argv) {
  // A write to a closed pipe now fails with an error instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> Parameters(Argv + 1, Argv + Argc);
  std::string Information = InformationFor(Parameters);
  if (!Information.empty()) {
    std::fputs(Information.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  // A second run on the same pool is refused before it shows or writes anything.
  PoolLock Lock;
  if (!Lock.Acquire()) {
    std::fputs(Lock.Refusal().c_str(), stderr);
    return PoolLock::InUseExitCode;
  }
  std::unique_ptr<ConsoleBackend> Backend;
  // The keyboard alone chooses: a terminal on standard input gets the screen.
  if (::isatty(0)) {
    std::string Problem = TerminalProblem();
    if (!Problem.empty()) {
      std::fputs(("tambrix: " + Problem + "\n").c_str(), stderr);
      return 1;
    }
    Backend = std::make_unique<TerminalBackend>();
  } else {
    InstallStopHandlers();
    Backend = std::make_unique<HeadlessBackend>(0, 1);
  }
  Console C(*Backend);
  RunOutcome Outcome = RunProgram(C, Parameters, ProgramPath(Argv[0]));
  Backend->Stop();
  std::fputs(Outcome.ErrorText.c_str(), stderr);
  return Outcome.ExitCode;
}
