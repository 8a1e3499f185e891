// The page to share: the real `tambrix-outlook page` against the `status` and `chances`
// runs it comes from (and option P, in this process) on the same pool, and the page's size
// per entry as the pool grows.
//   bench_share_page [WORKDIR] [--quick]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/share_pool.h"
#include "console/console.h"
#include "reports/reports.h"

// Times option P in this process and `status`, `chances` and `page` as child processes, then
// prints one table row per case. For each case main generates or reuses a pool directory and makes
// it current, because StandingsSeconds uses a relative file name; OutlookSeconds is handed the
// directory instead. Each time column keeps the least of its runs, and the size comes from the
// last page written.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// Option P to a new file, as the menu runs it.
double StandingsSeconds() {
  // Built before the clock starts, so setting up the pool is not part of P's time, while a child's
  // time runs from its spawn to its exit.
  LoadedPool Pool;
  fs::remove("OUT.TXT");
  Pool.Keys.Push("OUT.TXT\r");
  const auto Start = Clock::now();
  ReportPoolResults(Pool.P);
  return Since(Start);
}

// The wall time of one run of tambrix-outlook on the pool in Dir; a negative time if it failed.
double OutlookSeconds(const fs::path& Dir, std::vector<std::string> Args) {
  Args.insert(Args.begin(), {TAMBRIX_OUTLOOK_BINARY, "-C", Dir.string()});
  std::vector<char*> Argv;
  // These pointers lead into the strings of Args, so Args must not change between here and the
  // spawn.
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const auto Start = Clock::now();
  pid_t Pid;
  if (::posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return -1;
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  const double Seconds = Since(Start);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Seconds : -1;
}

}  // namespace

int main(int Argc, char** Argv) {
  // Made absolute because the loop changes the current directory, after which a relative WORKDIR
  // would lead elsewhere.
  const fs::path Work = fs::absolute(Argc > 1 && Argv[1][0] != '-' ? fs::path(Argv[1]) : fs::temp_directory_path() / "tambrix-bench-page");
  const bool Quick = Argc > 1 && std::strcmp(Argv[Argc - 1], "--quick") == 0;
  const int Times = Quick ? 1 : 5;
  fs::create_directories(Work);

  std::printf("tambrix-outlook page against status and chances on the same pool, after round 4, best of %d\n", Times);
  std::printf("%9s %9s %8s %8s %8s %8s %8s %8s %9s %7s\n", "entries", "brackets", "P (s)", "status", "chances", "page",
              "/status", "/chances", "page MB", "B/entry");
  struct Case {
    long Entries;
    bool Brackets;
  };
  const std::vector<Case> Cases = Quick ? std::vector<Case>{{1000, true}, {10000, true}}
                                        : std::vector<Case>{{1000, true}, {10000, true}, {20000, true}, {20000, false}, {100000, false}};
  for (const Case& K : Cases) {
    // Named by the entry count alone, so the two cases of 20000 entries share one pool: the second
    // finds TAMBRIX.DAT and generates nothing.
    const fs::path Dir = Work / ("p" + std::to_string(K.Entries));
    if (!fs::exists(Dir / "TAMBRIX.DAT")) {
      fs::create_directories(Dir);
      const std::string Command = std::string(GEN_POOL) + " '" + Dir.string() + "' " + std::to_string(K.Entries) + " 4 0";
      if (std::system(Command.c_str()) != 0) return 1;
    }
    fs::current_path(Dir);
    const std::string Page = (Dir / "page.html").string();
    std::vector<std::string> PageArgs = {"page", "-o", Page};
    if (K.Brackets && K.Entries > static_cast<long>(ShareBracketsLimit)) PageArgs.push_back("--brackets");
    double P = 1e9, Status = 1e9, Chances = 1e9, Write = 1e9;
    auto Keep = [](double& Best, double Seconds) {
      // Tested before the minimum is taken, or the -1 of a failed run would win as the best time.
      if (Seconds < 0) {
        std::fprintf(stderr, "tambrix-outlook failed\n");
        std::exit(1);
      }
      Best = std::min(Best, Seconds);
    };
    for (int I = 0; I < Times; ++I) {
      P = std::min(P, StandingsSeconds());
      Keep(Status, OutlookSeconds(Dir, {"status", "-o", (Dir / "status.txt").string()}));
      Keep(Chances, OutlookSeconds(Dir, {"chances", "-o", (Dir / "chances.txt").string()}));
      Keep(Write, OutlookSeconds(Dir, PageArgs));
    }
    const double Size = static_cast<double>(fs::file_size(Page));
    // For example, a page of 5,000,000 bytes for 20000 entries prints as 5.00 MB and 250 bytes per
    // entry.
    std::printf("%9ld %9s %8.4f %8.4f %8.4f %8.4f %8.2f %8.2f %9.2f %7.0f\n", K.Entries, K.Brackets ? "shown" : "left out", P,
                Status, Chances, Write, Write / Status, Write / Chances, Size / 1e6, Size / static_cast<double>(K.Entries));
  }
  // The current directory is still the last pool's, inside Work, so it is changed before the tree
  // is removed.
  fs::current_path(Work.parent_path());
  fs::remove_all(Work);
  return 0;
}
