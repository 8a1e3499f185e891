#include <fcntl.h>
#include <sys/mman.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "base/stop.h"
#include "console/console.h"
#include "console/prompts.h"
#include "core/pool_files.h"
#include "core/text_file.h"
#include "reports/reports.h"

extern char** environ;

// Where a report goes: the screen, a file, the print spooler, or nowhere.
class ReportSink {
 public:
  enum class Kind { Screen, File, Printer, Discard };
  ReportSink(Kind K, Console* C) : Type(K), Con(C) {}
  ~ReportSink();
  // Opens Name as the destination: 0 or the errno value.
  int Open(const std::string& Name);
  // Text ended by CR LF; with EndLine, one line whose CR LF is added.
  void Put(std::string_view Text, bool EndLine);
  // Ends the report; returns the spooler's exit status for a printer, else 0.
  int Close();
  Kind Type;
  // What the spooler wrote on its standard output and error, once it has ended.
  std::string SpoolerSaid;

 private:
  template <typename Writing>
  void ToOut(Writing Write);
  Console* Con;
  TextWriter Out;
  bool Refused = false;  // the spooler stopped reading: the rest goes nowhere
  int Spooler = -1;
  int Said = -1;
};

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

// Starts the print spooler with the report on its standard input and what it says on its
// standard output and error going to Said (a file in memory, so it can never block on
// it); the destination name is never handed to it.
int StartSpooler(int& Pid, int& WriteEnd, int& Said) {
  int Pipe[2];
  if (::pipe2(Pipe, O_CLOEXEC) != 0) return errno;
  Said = ::memfd_create("lp-said", MFD_CLOEXEC);
  if (Said < 0) {
    int Code = errno;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    return Code;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[0], 0);
  posix_spawn_file_actions_adddup2(&Actions, Said, 1);
  posix_spawn_file_actions_adddup2(&Actions, Said, 2);
  char Program[] = "lp";
  char* Args[] = {Program, nullptr};
  pid_t Child;
  int Code = posix_spawnp(&Child, Program, &Actions, nullptr, Args, environ);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Pipe[0]);
  if (Code != 0) {
    ::close(Pipe[1]);
    ::close(Said);
    Said = -1;
    return Code;
  }
  Pid = Child;
  WriteEnd = Pipe[1];
  return 0;
}

// The first few KiB of what the spooler wrote.
std::string ReadSaid(int Said) {
  char Buffer[4096];
  ssize_t Got = ::pread(Said, Buffer, sizeof Buffer, 0);
  return Got > 0 ? std::string(Buffer, static_cast<std::size_t>(Got)) : std::string();
}

// Where a name leads: the directory the file is (or would be created) in, and its last
// name there, with every symbolic link followed, one at the end whose target does not
// exist yet included. False when the name cannot lead to a file.
bool ResolveFileName(std::string Path, struct stat& Directory, std::string& Leaf) {
  for (int Links = 0; Links < 40; ++Links) {
    const std::size_t Slash = Path.rfind('/');
    Leaf = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    const std::string Parent = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
    if (Leaf.empty() || Leaf == "." || Leaf == "..") return false;
    struct stat Info;
    if (::lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode))
      return ::stat(Parent.c_str(), &Directory) == 0 && S_ISDIR(Directory.st_mode);
    std::string Target(PATH_MAX, '\0');
    const ssize_t Size = ::readlink(Path.c_str(), Target.data(), Target.size());
    if (Size <= 0) return false;
    Target.resize(static_cast<std::size_t>(Size));
    Path = Target[0] == '/' ? Target : Parent + "/" + Target;
  }
  return false;
}

// What lp made of the report: its request id, or its own words wrapped at word boundaries.
void TellHowPrintingWent(Console& C, int Status, const std::string& Said) {
  std::vector<std::string> Words = SplitWords(Said);
  if (Status == 0) {
    C.WriteLine("  Sent to the printer.");
    // lp says "request id is QUEUE-42 (1 file(s))".
    for (std::size_t I = 0; I + 3 < Words.size(); ++I)
      if (Words[I] == "request" && Words[I + 1] == "id" && Words[I + 2] == "is") {
        C.WriteLine("  lp's request id: " + Words[I + 3]);
        break;
      }
    return;
  }
  std::vector<std::string> Lines = WrapWords(
      SplitWords("The print spooler lp failed with status " + Num(Status) + "; the report may not have been printed."),
      78, "  ");
  std::vector<std::string> Own = WrapWords(Words, 78, "  ");
  Lines.insert(Lines.end(), Own.begin(), Own.end());
  for (const std::string& Line : Lines) C.WriteLine(Line);
}

}  // namespace

bool IsPoolFile(const std::string& Name) {
  const std::vector<std::string> Files = PoolFileNames();
  // Another name of the same file, such as a hard link.
  struct stat Target;
  if (::stat(Name.c_str(), &Target) == 0 && S_ISREG(Target.st_mode))
    for (const std::string& File : Files) {
      struct stat Info;
      if (::stat(File.c_str(), &Info) == 0 && Info.st_dev == Target.st_dev && Info.st_ino == Target.st_ino) return true;
    }
  struct stat Directory, Pool;
  std::string Leaf;
  if (!ResolveFileName(Name, Directory, Leaf)) return false;
  if (IsPixFileName(Leaf)) return true;
  // The names are compared in any letter case, as a file system that ignores it would.
  Leaf = UpperCase(Leaf);
  if (::stat(".", &Pool) != 0 || Pool.st_dev != Directory.st_dev || Pool.st_ino != Directory.st_ino) return false;
  for (const std::string& File : Files)
    if (Leaf == UpperCase(File)) return true;
  return false;
}

ReportSink::~ReportSink() {
  Out.Abandon();
  if (Spooler > 0) ::waitpid(Spooler, nullptr, 0);
  if (Said >= 0) ::close(Said);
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
      int Code = StartSpooler(Spooler, WriteEnd, Said);
      if (Code == 0) Out.Adopt(WriteEnd);
      return Code;
    }
  }
  return 0;
}

// A spooler that stopped reading (it refused the job) is no run-time stop: its exit
// status and its own words tell what happened once the report ends.
template <typename Writing>
void ReportSink::ToOut(Writing Write) {
  try {
    Write();
  } catch (const RuntimeError& Error) {
    if (Type != Kind::Printer || Error.Code != EPIPE) throw;
    Out.Abandon();
    Refused = true;
  }
}

void ReportSink::Put(std::string_view Text, bool EndLine) {
  ThrowIfStopRequested();
  switch (Type) {
    case Kind::Discard:
      return;
    case Kind::Screen:
      if (EndLine) {
        Con->WriteLine(Text);
        return;
      }
      for (std::size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string_view::npos; Start = End + 2)
        Con->WriteLine(Text.substr(Start, End - Start));
      return;
    case Kind::File:
    case Kind::Printer:
      if (!Refused) ToOut([&] { EndLine ? Out.WriteLine(Text) : Out.Write(Text); });
      return;
  }
}

int ReportSink::Close() {
  if (Type == Kind::File || Type == Kind::Printer) ToOut([&] { Out.Close(); });
  if (Spooler <= 0) return 0;
  int Status = 0;
  while (::waitpid(Spooler, &Status, 0) < 0 && errno == EINTR) {
  }
  Spooler = -1;
  SpoolerSaid = ReadSaid(Said);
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
    if (Kind == ReportSink::Kind::File && IsPoolFile(Name)) {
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
    C.WriteLine(OpenFailureLine(Name, Code));
    C.WriteLine("  Try again, or just hit return to send report to screen");
    if (Kind == ReportSink::Kind::Printer && Code == ENOENT)
      C.WriteLine("  The print spooler `lp` is missing (Debian: cups-client installs it).");
    C.WriteLine();
  }
}

void CloseReport(PoolState& P) {
  if (P.ReportOpen && P.ReportFile) {
    std::shared_ptr<ReportSink> Sink = std::move(P.ReportFile);
    P.ReportOpen = false;
    int Status = Sink->Close();
    if (Sink->Type == ReportSink::Kind::Printer) TellHowPrintingWent(*P.Con, Status, Sink->SpoolerSaid);
  }
  P.ReportFile.reset();
  P.ReportOpen = false;
}

void ReportLine(PoolState& P, std::string_view Text) { P.ReportFile->Put(Text, true); }
void ReportLines(PoolState& P, std::string_view Lines) { P.ReportFile->Put(Lines, false); }
