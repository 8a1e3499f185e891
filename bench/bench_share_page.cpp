// The page to share: the time to write it against the standings (option P, in this
// process, on the same pool), and its size per entry as the pool grows.
//   bench_share_page [WORKDIR] [--quick]
//   bench_share_page --page POOLDIR OUT.html [TITLE]   the page of a pool with few games left
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/share_pool.h"
#include "console/console.h"
#include "reports/reports.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// Option P to a new file, as the menu runs it.
double StandingsSeconds() {
  LoadedPool Pool;
  fs::remove("OUT.TXT");
  Pool.Keys.Push("OUT.TXT\r");
  const auto Start = Clock::now();
  ReportPoolResults(Pool.P);
  return Since(Start);
}

double PageSeconds(const SharePage& Page, const fs::path& Out) {
  const auto Start = Clock::now();
  std::ofstream File(Out, std::ios::binary | std::ios::trunc);
  WriteSharePage(Page, File);
  File.close();
  return Since(Start);
}

int WriteOnePage(const char* Dir, const char* Out, const char* Title) {
  const fs::path Target = fs::absolute(Out);
  fs::current_path(Dir);
  const SharePage Page = ReadSharePool(Title, std::time(nullptr));
  std::ofstream File(Target, std::ios::binary | std::ios::trunc);
  WriteSharePage(Page, File);
  return File ? 0 : 1;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc >= 4 && std::strcmp(Argv[1], "--page") == 0) return WriteOnePage(Argv[2], Argv[3], Argc > 4 ? Argv[4] : "Pool standings");
  const fs::path Work = fs::absolute(Argc > 1 && Argv[1][0] != '-' ? fs::path(Argv[1]) : fs::temp_directory_path() / "tambrix-bench-page");
  const bool Quick = Argc > 1 && std::strcmp(Argv[Argc - 1], "--quick") == 0;
  const int Times = Quick ? 1 : 5;
  fs::create_directories(Work);

  std::printf("The page to share against the standings (P) on the same pool, after round 4, best of %d\n", Times);
  std::printf("%10s %10s %10s %10s %8s %12s %14s\n", "entries", "brackets", "P (s)", "page (s)", "ratio", "page (MB)",
              "bytes / entry");
  struct Case {
    long Entries;
    bool LeaveOut;
  };
  const std::vector<Case> Cases = Quick ? std::vector<Case>{{1000, false}, {10000, false}}
                                        : std::vector<Case>{{1000, false}, {10000, false}, {20000, false}, {20000, true}, {100000, true}};
  for (const Case& K : Cases) {
    const fs::path Dir = Work / ("p" + std::to_string(K.Entries));
    if (!fs::exists(Dir / "TAMBRIX.DAT")) {
      fs::create_directories(Dir);
      const std::string Command = std::string(GEN_POOL) + " '" + Dir.string() + "' " + std::to_string(K.Entries) + " 4 0";
      if (std::system(Command.c_str()) != 0) return 1;
    }
    fs::current_path(Dir);
    const SharePage Page = ReadSharePool("Benchmark pool", 0, K.LeaveOut);
    double P = 1e9, Write = 1e9;
    for (int I = 0; I < Times; ++I) {
      P = std::min(P, StandingsSeconds());
      Write = std::min(Write, PageSeconds(Page, Dir / "page.html"));
    }
    const double Size = static_cast<double>(fs::file_size(Dir / "page.html"));
    std::printf("%10ld %10s %10.4f %10.4f %8.2f %12.2f %14.0f\n", K.Entries, K.LeaveOut ? "left out" : "shown", P, Write,
                Write / P, Size / 1e6, Size / static_cast<double>(K.Entries));
  }
  fs::current_path(Work.parent_path());
  fs::remove_all(Work);
  return 0;
}
