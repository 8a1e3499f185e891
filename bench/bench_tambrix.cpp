// Runs the benchmarks side by side and prints figures and ratios against the machine's
// own tools: standings against `wc -l`, all picks against `cat`, import time per file,
// start-up time and peak memory.   bench_tambrix [WORKDIR] [--quick]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Measure {
  double Seconds;
  long MaxRssKb;
};

Measure Run(const std::vector<std::string>& Args, const fs::path& Cwd, const std::string& Input, const fs::path& Out) {
  fs::path InFile = Cwd / ".bench-input";
  std::ofstream(InFile, std::ios::binary) << Input;
  auto Start = std::chrono::steady_clock::now();
  pid_t Pid = ::fork();
  if (Pid == 0) {
    if (::chdir(Cwd.c_str()) != 0) _exit(120);
    int In = ::open(InFile.c_str(), O_RDONLY);
    int O = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(In, 0);
    ::dup2(O, 1);
    int Null = ::open("/dev/null", O_WRONLY);
    ::dup2(Null, 2);
    std::vector<char*> Argv;
    for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execvp(Argv[0], Argv.data());
    _exit(121);
  }
  int Status;
  struct rusage Usage;
  ::wait4(Pid, &Status, 0, &Usage);
  double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  fs::remove(InFile);
  if (!WIFEXITED(Status) || (WEXITSTATUS(Status) != 0)) {
    std::fprintf(stderr, "%s failed with status %d\n", Args[0].c_str(), Status);
    std::exit(1);
  }
  return {Seconds, Usage.ru_maxrss};
}

// The best of several runs; Fresh, when given, is removed before each run, so that every
// run writes a new file rather than cutting short the one the run before wrote.
Measure Best(int Times, const std::vector<std::string>& Args, const fs::path& Cwd, const std::string& Input,
             const fs::path& Out, const fs::path& Fresh = {}) {
  Measure B{1e9, 0};
  for (int I = 0; I < Times; ++I) {
    if (!Fresh.empty()) fs::remove(Fresh);
    Measure M = Run(Args, Cwd, Input, Out);
    if (M.Seconds < B.Seconds) B.Seconds = M.Seconds;
    if (M.MaxRssKb > B.MaxRssKb) B.MaxRssKb = M.MaxRssKb;
  }
  return B;
}

fs::path Pool(const fs::path& Work, const std::string& Name, long Entries, int Rounds, long Pix) {
  fs::path Dir = Work / Name;
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  Run({GEN_POOL, Dir.string(), std::to_string(Entries), std::to_string(Rounds), std::to_string(Pix)}, Work, "",
      "/dev/null");
  return Dir;
}

}  // namespace

int main(int Argc, char** Argv) {
  fs::path Work = Argc > 1 && Argv[1][0] != '-' ? fs::path(Argv[1]) : fs::temp_directory_path() / "tambrix-bench";
  bool Quick = Argc > 1 && std::strcmp(Argv[Argc - 1], "--quick") == 0;
  fs::create_directories(Work);
  const std::string Tambrix = TAMBRIX_BINARY;
  const int Times = Quick ? 1 : 3;

  std::printf("Standings (P to a new file) against wc -l on the same picks file\n");
  std::printf("%10s %12s %12s %8s %14s\n", "entries", "wc -l (s)", "P (s)", "ratio", "P per entry");
  fs::path Empty = Pool(Work, "empty", 0, 3, 0);
  Measure Base = Best(Times, {Tambrix}, Empty, "pOUT.TXT\rk\x1b", "/dev/null");
  std::vector<long> Sizes = Quick ? std::vector<long>{10000, 100000} : std::vector<long>{10000, 100000, 1000000};
  Measure Largest{};
  long LargestN = 0;
  for (long N : Sizes) {
    fs::path Dir = Pool(Work, "p" + std::to_string(N), N, 3, 0);
    Measure Wc = Best(Times, {"wc", "-l", "TAMBRIX.DAT"}, Dir, "", "/dev/null");
    Measure P = Best(Times, {Tambrix}, Dir, "pOUT.TXT\rk\x1b", "/dev/null", Dir / "OUT.TXT");
    std::printf("%10ld %12.3f %12.3f %8.2f %11.0f ns\n", N, Wc.Seconds, P.Seconds, P.Seconds / Wc.Seconds,
                P.Seconds / static_cast<double>(N) * 1e9);
    Largest = P;
    LargestN = N;
    if (N != 100000) fs::remove_all(Dir);
  }
  std::printf("Peak memory of P at %ld entries: %ld KiB, baseline %ld KiB: %.1f bytes per entry (target 64)\n\n",
              LargestN, Largest.MaxRssKb, Base.MaxRssKb,
              static_cast<double>(Largest.MaxRssKb - Base.MaxRssKb) * 1024.0 / static_cast<double>(LargestN));

  std::printf("All picks (A to a new file) against copying the picks file to a new file, 100000 entries\n");
  fs::path Hundred = Work / "p100000";
  // cat copies inside the kernel (copy_file_range); dd reads and writes as a program must.
  // Runs of a tenth of a second vary more: the best of more of them.
  const int Short = Quick ? 1 : 7;
  Measure Cat = Best(Short, {"cat", "TAMBRIX.DAT"}, Hundred, "", Hundred / "CAT.TXT", Hundred / "CAT.TXT");
  Measure Dd = Best(Short, {"dd", "if=TAMBRIX.DAT", "of=DD.TXT", "bs=128K", "status=none"}, Hundred, "", "/dev/null",
                    Hundred / "DD.TXT");
  Measure A = Best(Short, {Tambrix}, Hundred, "aOUT.TXT\rk\x1b", "/dev/null", Hundred / "OUT.TXT");
  const double Written = static_cast<double>(fs::file_size(Hundred / "OUT.TXT"));
  const double Read = static_cast<double>(fs::file_size(Hundred / "TAMBRIX.DAT"));
  std::printf("%12s %12s %12s %10s %10s\n", "cat (s)", "dd (s)", "A (s)", "A / cat", "A / dd");
  std::printf("%12.3f %12.3f %12.3f %10.2f %10.2f   (target 3; A writes %.2f times the bytes it reads)\n\n",
              Cat.Seconds, Dd.Seconds, A.Seconds, A.Seconds / Cat.Seconds, A.Seconds / Dd.Seconds, Written / Read);
  fs::remove_all(Hundred);

  std::printf("Import (F) of good .PIX files, each appended durably and deleted\n");
  std::printf("%10s %12s %14s\n", "files", "F (s)", "per file");
  for (long M : Quick ? std::vector<long>{100, 1000} : std::vector<long>{1000, 10000}) {
    fs::path Dir = Pool(Work, "f" + std::to_string(M), 0, 0, M);
    Measure F = Run({Tambrix}, Dir, "fk\x1b", "/dev/null");
    std::printf("%10ld %12.3f %11.1f us\n", M, F.Seconds, F.Seconds / static_cast<double>(M) * 1e6);
    fs::remove_all(Dir);
  }

  fs::path Start = Pool(Work, "start", 100, 3, 0);
  Measure S = Best(20, {Tambrix}, Start, "\x1b", "/dev/null");
  std::printf("\nStart-up to the first menu and out again, headless: %.2f ms\n", S.Seconds * 1e3);
  fs::remove_all(Work);
  return 0;
}
