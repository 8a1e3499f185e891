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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bench_child.h"
#include "core/text_file.h"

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
  const pid_t Pid = StartChild(Args, Cwd, InFile, Out);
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

// What reading a file costs on one thread, whatever is done with its lines: in this
// process, the best of Times runs of each step, each more than the one before.
namespace floor_steps {

constexpr std::size_t Chunk = 1 << 20;

// Calls Block(Data, Size) for each read of the file, 1 MiB at a time into a buffer Offset
// bytes past a page boundary, with 64 zero bytes readable after the data.
template <class F>
double ReadInChunks(const fs::path& File, F&& Block, std::size_t Offset = 0) {
  alignas(4096) static char Pages[Chunk + 4096 + 64];
  char* const Buffer = Pages + Offset;
  auto Start = std::chrono::steady_clock::now();
  int Fd = ::open(File.c_str(), O_RDONLY);
  if (Fd < 0) return -1;
  for (ssize_t Got; (Got = ::read(Fd, Buffer, Chunk)) > 0;) {
    std::memset(Buffer + Got, 0, 64);
    Block(Buffer, static_cast<std::size_t>(Got));
  }
  ::close(Fd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

#if defined(__x86_64__) && defined(__GNUC__)
#define FLOOR_AVX2 1
// The bytes of A and B (64 in a row) equal to C, as a bit mask.
__attribute__((target("avx2"), always_inline)) inline std::uint64_t Mask64(__m256i A, __m256i B, __m256i C) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(A, C)))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(B, C)))) << 32;
}

// Counts the line ends (a CR, or a LF not after a CR) of a read; with Place, also takes
// each line's start and length as its end is found (the fastest way to know them found
// here; writing the ends to a list first costs about 10% more). Start is kept from one
// read to the next, relative to the read.
template <bool Place>
__attribute__((target("avx2,popcnt,bmi"))) std::uint64_t Lines(const char* Data, std::size_t Size,
                                                                std::uint64_t& Carry, long& Start) {
  std::uint64_t Count = 0, Sum = 0;
  for (std::size_t P = 0; P < Size; P += 64) {
    const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + P));
    const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + P + 32));
    const std::uint64_t Cr = Mask64(A, B, _mm256_set1_epi8('\r')), Lf = Mask64(A, B, _mm256_set1_epi8('\n'));
    std::uint64_t E = Cr | (Lf & ~((Cr << 1) | Carry));
    Carry = Cr >> 63;
    if (!Place) {
      Count += static_cast<std::uint64_t>(__builtin_popcountll(E));
      continue;
    }
    for (; E; E &= E - 1, ++Count) {
      const long End = static_cast<long>(P) + __builtin_ctzll(E);
      Sum += static_cast<std::uint64_t>(End - Start);  // the line's length
      // (A CR LF split between two reads is taken as two line ends; it costs the same.)
      Start = End + 1 + ((Data[End] == '\r') & (Data[End + 1] == '\n'));
    }
  }
  Start -= static_cast<long>(Size);
  return Count + (Sum & 1);
}
#endif

void Report(const fs::path& File, double Wc, int Times) {
  auto BestOf = [&](auto&& Step) {
    double B = 1e9;
    for (int I = 0; I < Times; ++I) B = std::min(B, Step());
    return B;
  };
  auto Line = [&](const char* What, double Seconds) {
    std::printf("  %-58s %7.3f s %6.2fx\n", What, Seconds, Seconds / Wc);
  };
  volatile std::uint64_t Sink = 0;
  Line("read(2) 1 MiB at a time, nothing else", BestOf([&] { return ReadInChunks(File, [](const char*, std::size_t) {}); }));
  // Where the kernel copies to matters: the reader's buffer is kept page-aligned for this.
  Line("  the same into a buffer 16 bytes past a page boundary",
       BestOf([&] { return ReadInChunks(File, [](const char*, std::size_t) {}, 16); }));
#if defined(FLOOR_AVX2)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    Line("+ its line ends counted, 64 bytes at a time (AVX2)", BestOf([&] {
           std::uint64_t Carry = 0;
           long Start = 0;
           return ReadInChunks(File, [&](const char* D, std::size_t N) { Sink = Sink + Lines<false>(D, N, Carry, Start); });
         }));
    Line("+ each line's start and length (the least a scorer needs)", BestOf([&] {
           std::uint64_t Carry = 0;
           long Start = 0;
           return ReadInChunks(File, [&](const char* D, std::size_t N) { Sink = Sink + Lines<true>(D, N, Carry, Start); });
         }));
  }
#endif
  Line("the program's own reader, 1,024 lines a call, nothing else", BestOf([&] {
         auto Start = std::chrono::steady_clock::now();
         TextReader Reader;
         if (Reader.Open(File.string()) != 0) return -1.0;
         std::string_view Views[1024];
         for (std::size_t Got; (Got = Reader.ReadLines(Views, 1024, 255)) > 0;) Sink = Sink + Views[Got - 1].size();
         return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
       }));
}

}  // namespace floor_steps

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
  for (long N : Sizes) {
    fs::path Dir = Pool(Work, "p" + std::to_string(N), N, 3, 0);
    Measure Wc = Best(Times, {"wc", "-l", "TAMBRIX.DAT"}, Dir, "", "/dev/null");
    Measure P = Best(Times, {Tambrix}, Dir, "pOUT.TXT\rk\x1b", "/dev/null", Dir / "OUT.TXT");
    std::printf("%10ld %12.3f %12.3f %8.2f %11.0f ns\n", N, Wc.Seconds, P.Seconds, P.Seconds / Wc.Seconds,
                P.Seconds / static_cast<double>(N) * 1e9);
    if (N == Sizes.back()) {
      std::printf("Peak memory of P at %ld entries: %ld KiB, baseline %ld KiB: %.1f bytes per entry (target 64)\n\n",
                  N, P.MaxRssKb, Base.MaxRssKb,
                  static_cast<double>(P.MaxRssKb - Base.MaxRssKb) * 1024.0 / static_cast<double>(N));
      std::printf("What one thread spends on the same %ld-entry picks file before scoring anything, against wc -l\n", N);
      floor_steps::Report(Dir / "TAMBRIX.DAT", Wc.Seconds, Times);
      std::printf("\n");
    }
    if (N != 100000) fs::remove_all(Dir);
  }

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
