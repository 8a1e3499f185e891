#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "console/console.h"
#include "entries/entries.h"
#include "reports/reports.h"
#include "tournament/tournament.h"

extern char** environ;

namespace {

ReportSink::Kind KindOf(const std::string& Name) {
  if (Name.empty()) return ReportSink::Kind::Screen;
  std::string Upper = UpperCase(Name);
  if (Upper == "CON") return ReportSink::Kind::Screen;
  if (Upper == "NUL") return ReportSink::Kind::Discard;
  if (Upper == "PRN" || Upper == "LPT1" || Upper == "LPT2" || Upper == "LPT3")
    return ReportSink::Kind::Printer;
  return ReportSink::Kind::File;
}

// Starts the print spooler with the report on its standard input; the destination name
// is never handed to it.
int StartSpooler(int& Pid, int& WriteEnd) {
  int Pipe[2];
  if (::pipe2(Pipe, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[0], 0);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  char Program[] = "lp";
  char* Args[] = {Program, nullptr};
  pid_t Child;
  int Code = posix_spawnp(&Child, Program, &Actions, nullptr, Args, environ);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Pipe[0]);
  if (Code != 0) {
    ::close(Pipe[1]);
    return Code;
  }
  Pid = Child;
  WriteEnd = Pipe[1];
  return 0;
}

}  // namespace

// True when Name is one of the pool's own data files (or a ".PIX" file waiting to be
// imported), under whatever spelling of its path: a report must never replace one.
bool IsPoolFile(const PoolState& P, const std::string& Name) {
  struct stat Target;
  if (::stat(Name.c_str(), &Target) != 0 || !S_ISREG(Target.st_mode)) return false;
  std::string Upper = UpperCase(Name);
  if (Upper.size() >= 4 && Upper.compare(Upper.size() - 4, 4, ".PIX") == 0) return true;
  std::vector<std::string> Files(P.RoundFileNames.begin(), P.RoundFileNames.end());
  Files.insert(Files.end(), {WeightsFileName, PicksFileName, SynonymsFileName});
  for (const std::string& File : Files) {
    struct stat Info;
    if (::stat(File.c_str(), &Info) == 0 && Info.st_dev == Target.st_dev && Info.st_ino == Target.st_ino) return true;
  }
  return false;
}

ReportSink::~ReportSink() {
  Out.Abandon();
  if (Spooler > 0) ::waitpid(Spooler, nullptr, 0);
}

int ReportSink::Open(const std::string& Name) {
  switch (Type) {
    case Kind::Screen:
    case Kind::Discard:
      return 0;
    case Kind::File:
      return Out.Create(Name);
    case Kind::Printer: {
      int WriteEnd = -1;
      int Code = StartSpooler(Spooler, WriteEnd);
      if (Code == 0) Out.Adopt(WriteEnd);
      return Code;
    }
  }
  return 0;
}

void ReportSink::WriteLine(std::string_view Text) {
  if (Type == Kind::Screen) Con->WriteLine(Text);
  else if (Type != Kind::Discard) Out.WriteLine(Text);
}

void ReportSink::WriteLines(std::string_view Lines) {
  if (Type == Kind::File || Type == Kind::Printer) {
    Out.Write(Lines);
    return;
  }
  for (std::size_t Start = 0, End; (End = Lines.find("\r\n", Start)) != std::string_view::npos; Start = End + 2)
    WriteLine(Lines.substr(Start, End - Start));
}

int ReportSink::Close() {
  if (Type == Kind::File || Type == Kind::Printer) Out.Close();
  if (Spooler <= 0) return 0;
  int Status = 0;
  while (::waitpid(Spooler, &Status, 0) < 0 && errno == EINTR) {
  }
  Spooler = -1;
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  return 128 + (WIFSIGNALED(Status) ? WTERMSIG(Status) : 0);
}

void OpenReport(PoolState& P) {
  if (P.ReportOpen) return;
  Console& C = *P.Con;
  C.ClearScreen();
  for (;;) {
    C.WriteLine();
    C.WriteLine("  Enter a file name to send report to a file, a device");
    C.WriteLine("  to send to a device (for example, PRN), or just hit");
    C.WriteLine("  return to send to report to the screen.");
    C.WriteLine();
    C.Write("  Send report to: ");
    std::string Name = Cut(C.ReadTypedLine(), LineMax);
    C.WriteLine();
    const ReportSink::Kind Kind = KindOf(Name);
    if (Kind == ReportSink::Kind::File && IsPoolFile(P, Name)) {
      C.WriteLine();
      C.WriteLine("  " + Name + " holds this pool's data; a report never replaces it.");
      C.WriteLine("  Try again, or just hit return to send report to screen");
      C.WriteLine();
      continue;
    }
    auto Sink = std::make_shared<ReportSink>(Kind, &C);
    int Code = Sink->Open(Name);
    if (Code == 0) {
      P.ReportFile = Sink;
      P.ReportOpen = true;
      return;
    }
    P.ReportOpen = false;
    C.WriteLine();
    C.WriteLine("  Unable to open file " + Name + " due to error " + Num(Code));
    C.WriteLine("  Try again, or just hit return to send report to screen");
    C.WriteLine();
  }
}

void CloseReport(PoolState& P) {
  if (P.ReportOpen && P.ReportFile) {
    std::shared_ptr<ReportSink> Sink = std::move(P.ReportFile);
    P.ReportOpen = false;
    int Status = Sink->Close();
    if (Status != 0)
      P.Con->WriteLine("  The print spooler lp failed with status " + Num(Status) +
                       "; the report may not have been printed.");
  }
  P.ReportFile.reset();
  P.ReportOpen = false;
}

void ReportLine(PoolState& P, std::string_view Text) { P.ReportFile->WriteLine(Text); }
