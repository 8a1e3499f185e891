// tambrix-outlook against the limit of the machine: the best rate of the inner step of an
// exhaustive search (one outcome's points added to every entry, best and second best kept),
// side by side with the real command on generated pools, and option P on the same pools.
//   bench_outlook [WORKDIR] [--quick]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bench_child.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// ---- The limit L ----------------------------------------------------------------------
//
// One step of an exhaustive search: the outcome differs from the one before in one game,
// so every entry's total moves by that game's points (a vector of deltas, added, or taken
// away again); the best and second best totals of the outcome decide whether its leader
// is alone. The entries of one thread fit in its core's caches, as a search that splits
// the entries into blocks would keep them: this is the best the machine can do, not what
// a million entries streamed from memory would give.

constexpr std::size_t KernelEntries = 8192;  // 16 KiB of 16-bit totals
constexpr int Deltas = 4;                   // the games flipped in turn

struct Top2 {
  std::int32_t Best, Second;
};

template <class T>
Top2 StepScalar(T* Totals, const T* Delta, std::size_t N) {
  T B1 = std::numeric_limits<T>::min(), B2 = B1;
  for (std::size_t E = 0; E < N; ++E) {
    T V = static_cast<T>(Totals[E] + Delta[E]);
    Totals[E] = V;
    B2 = std::max(B2, std::min(B1, V));
    B1 = std::max(B1, V);
  }
  return {B1, B2};
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KERNEL_AVX2 1
// Best and second best of the lanes of B1 and B2 (B1 >= B2 lane by lane).
template <class T, int Lanes>
Top2 Reduce(const T (&L1)[Lanes], const T (&L2)[Lanes]) {
  std::int32_t Best = L1[0], Second = std::numeric_limits<std::int32_t>::min();
  int At = 0;
  for (int K = 1; K < Lanes; ++K)
    if (L1[K] > Best) Best = L1[K], At = K;
  for (int K = 0; K < Lanes; ++K) Second = std::max<std::int32_t>(Second, K == At ? L2[K] : L1[K]);
  return {Best, Second};
}

// The 16-bit and 32-bit lanes of the AVX2 step: the same three operations in either width.
struct Int16Lanes {
  using T = std::int16_t;
  static constexpr int Lanes = 16;
  __attribute__((target("avx2"))) static __m256i Least() { return _mm256_set1_epi16(INT16_MIN); }
  __attribute__((target("avx2"))) static __m256i Add(__m256i A, __m256i B) { return _mm256_add_epi16(A, B); }
  __attribute__((target("avx2"))) static __m256i Max(__m256i A, __m256i B) { return _mm256_max_epi16(A, B); }
  __attribute__((target("avx2"))) static __m256i Min(__m256i A, __m256i B) { return _mm256_min_epi16(A, B); }
};
struct Int32Lanes {
  using T = std::int32_t;
  static constexpr int Lanes = 8;
  __attribute__((target("avx2"))) static __m256i Least() { return _mm256_set1_epi32(INT32_MIN); }
  __attribute__((target("avx2"))) static __m256i Add(__m256i A, __m256i B) { return _mm256_add_epi32(A, B); }
  __attribute__((target("avx2"))) static __m256i Max(__m256i A, __m256i B) { return _mm256_max_epi32(A, B); }
  __attribute__((target("avx2"))) static __m256i Min(__m256i A, __m256i B) { return _mm256_min_epi32(A, B); }
};

// Two vectors a pass, each with its own best and second best, merged at the end.
template <class W>
__attribute__((target("avx2"))) Top2 StepAvx2(typename W::T* Totals, const typename W::T* Delta, std::size_t N) {
  constexpr int L = W::Lanes;
  __m256i B1a = W::Least(), B2a = B1a, B1b = B1a, B2b = B1a;
  for (std::size_t E = 0; E < N; E += 2 * L) {
    __m256i Va = W::Add(_mm256_load_si256(reinterpret_cast<const __m256i*>(Totals + E)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(Delta + E)));
    __m256i Vb = W::Add(_mm256_load_si256(reinterpret_cast<const __m256i*>(Totals + E + L)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(Delta + E + L)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(Totals + E), Va);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Totals + E + L), Vb);
    B2a = W::Max(B2a, W::Min(B1a, Va));
    B1a = W::Max(B1a, Va);
    B2b = W::Max(B2b, W::Min(B1b, Vb));
    B1b = W::Max(B1b, Vb);
  }
  // Merge the two accumulators: the second best of a pair is the larger second or smaller best.
  __m256i B2 = W::Max(W::Max(B2a, B2b), W::Min(B1a, B1b));
  __m256i B1 = W::Max(B1a, B1b);
  alignas(32) typename W::T L1[L], L2[L];
  _mm256_store_si256(reinterpret_cast<__m256i*>(L1), B1);
  _mm256_store_si256(reinterpret_cast<__m256i*>(L2), B2);
  return Reduce<typename W::T, L>(L1, L2);
}
#endif

enum class Lanes { Scalar32, Avx2Int32, Avx2Int16 };

const char* LanesName(Lanes L) {
  switch (L) {
    case Lanes::Scalar32: return "int32, a plain loop";
    case Lanes::Avx2Int32: return "int32 x 8 lanes (AVX2)";
    case Lanes::Avx2Int16: return "int16 x 16 lanes (AVX2)";
  }
  return "";
}

// Runs the step on one thread for about Seconds; the number of entry-outcomes done.
template <class T>
std::uint64_t KernelThread(Lanes L, double Seconds, std::uint64_t Seed, std::atomic<std::int64_t>& Sink) {
  struct alignas(32) Block {
    T V[KernelEntries];
  };
  std::vector<Block> Delta(2 * Deltas);
  Block Totals;
  std::uint64_t X = Seed;
  for (std::size_t E = 0; E < KernelEntries; ++E) {
    Totals.V[E] = static_cast<T>(E % 97);
    for (int D = 0; D < Deltas; ++D) {
      X = X * 6364136223846793005ull + 1442695040888963407ull;
      T Gain = static_cast<T>((X >> 60) & 3);  // 0 to 3 points: a pick right in this game or not
      Delta[2 * D].V[E] = Gain;                // the game goes one way ...
      Delta[2 * D + 1].V[E] = static_cast<T>(-Gain);  // ... and back, so the totals stay small
    }
  }
  std::uint64_t Outcomes = 0;
  std::int64_t Check = 0;
  auto Start = Clock::now();
  do {
    for (int K = 0; K < 1024; ++K, ++Outcomes) {
      const T* D = Delta[Outcomes % (2 * Deltas)].V;
      Top2 R{0, 0};
#if defined(KERNEL_AVX2)
      if constexpr (sizeof(T) == 2) {
        R = StepAvx2<Int16Lanes>(reinterpret_cast<std::int16_t*>(Totals.V), reinterpret_cast<const std::int16_t*>(D), KernelEntries);
      } else {
        R = L == Lanes::Avx2Int32
                ? StepAvx2<Int32Lanes>(reinterpret_cast<std::int32_t*>(Totals.V), reinterpret_cast<const std::int32_t*>(D), KernelEntries)
                : StepScalar(Totals.V, D, KernelEntries);
      }
#else
      R = StepScalar(Totals.V, D, KernelEntries);
#endif
      Check += R.Best == R.Second;
    }
  } while (Since(Start) < Seconds);
  Sink += Check;
  return Outcomes * KernelEntries;
}

// Entry-outcomes per second on Threads threads together.
double KernelRate(Lanes L, unsigned Threads, double Seconds) {
  std::atomic<std::int64_t> Sink{0};
  std::vector<std::uint64_t> Done(Threads);
  std::vector<std::thread> Pool;
  auto Start = Clock::now();
  for (unsigned T = 0; T < Threads; ++T)
    Pool.emplace_back([&, T] {
      Done[T] = L == Lanes::Avx2Int16 ? KernelThread<std::int16_t>(L, Seconds, T + 1, Sink)
                                      : KernelThread<std::int32_t>(L, Seconds, T + 1, Sink);
    });
  for (auto& Th : Pool) Th.join();
  double Elapsed = Since(Start);
  std::uint64_t Sum = 0;
  for (auto D : Done) Sum += D;
  return static_cast<double>(Sum) / Elapsed;
}

// ---- Runs of the real programs --------------------------------------------------------

constexpr double RunLimitSeconds = 1800;

struct Measure {
  double Seconds = 0;
  long MaxRssKb = 0;
  bool Ok = false;
};

Measure Run(const std::vector<std::string>& Args, const fs::path& Cwd, const std::string& Input = "") {
  fs::path InFile = Cwd / ".bench-input";
  std::ofstream(InFile, std::ios::binary) << Input;
  auto Start = Clock::now();
  const pid_t Pid = StartChild(Args, Cwd, InFile, {});
  // A run that outlives the limit is stopped: a benchmark must end.
  int Status = 0;
  struct rusage Usage {};
  while (::wait4(Pid, &Status, WNOHANG, &Usage) == 0) {
    if (Since(Start) > RunLimitSeconds) {
      ::kill(Pid, SIGKILL);
      ::wait4(Pid, &Status, 0, &Usage);
      std::fprintf(stderr, "%s stopped after %.0f s\n", Args[0].c_str(), RunLimitSeconds);
      break;
    }
    ::usleep(2000);
  }
  Measure M{Since(Start), Usage.ru_maxrss, WIFEXITED(Status) && WEXITSTATUS(Status) == 0};
  fs::remove(InFile);
  if (!M.Ok) std::fprintf(stderr, "%s %s failed with status %d\n", Args[0].c_str(), Args.size() > 3 ? Args[3].c_str() : "", Status);
  return M;
}

// The best of three runs, or one run when it takes more than five seconds. Fresh, when
// given, is removed before each run, so that every run writes a new file.
Measure Best(const std::vector<std::string>& Args, const fs::path& Cwd, const std::string& Input = "",
             const fs::path& Fresh = {}) {
  if (!Fresh.empty()) fs::remove(Fresh);
  Measure B = Run(Args, Cwd, Input);
  for (int I = 0; I < 2 && B.Ok && B.Seconds < 5; ++I) {
    if (!Fresh.empty()) fs::remove(Fresh);
    Measure M = Run(Args, Cwd, Input);
    B.MaxRssKb = std::max(B.MaxRssKb, M.MaxRssKb);
    if (M.Seconds < B.Seconds) B.Seconds = M.Seconds;
  }
  return B;
}

// Favorites: the results and every bracket lean to the better seeds, as in a real pool.
fs::path Pool(const fs::path& Work, const std::string& Name, long Entries, int Rounds, bool Favorites = false) {
  fs::path Dir = Work / Name;
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  std::vector<std::string> Args{GEN_POOL, Dir.string(), std::to_string(Entries), std::to_string(Rounds), "0"};
  if (Favorites) Args.insert(Args.end(), {"1", "favorites"});
  Run(Args, Work);
  return Dir;
}

// A pool generated once with results through round 3 is taken back a round at a time by
// removing its last results file: gen_pool draws the same entries whatever the rounds.
void ForgetRound(const fs::path& Dir, int Round) { fs::remove(Dir / ("ROUND" + std::to_string(Round) + ".DAT")); }

std::string Outlook() {
#ifdef TAMBRIX_OUTLOOK_BINARY
  if (fs::exists(TAMBRIX_OUTLOOK_BINARY)) return TAMBRIX_OUTLOOK_BINARY;
#endif
  fs::path Beside = fs::path(TAMBRIX_BINARY).parent_path() / "tambrix-outlook";
  return fs::exists(Beside) ? Beside.string() : "";
}

std::vector<std::string> Command(const std::string& Binary, const fs::path& Dir, std::vector<std::string> Rest) {
  std::vector<std::string> A{Binary, "-C", Dir.string()};
  A.insert(A.end(), Rest.begin(), Rest.end());
  for (const char* F : {"--format", "json"}) A.push_back(F);
  return A;
}

const char* Count(double V, char* Buffer) {
  const char* Units[] = {"", "k", "M", "G", "T"};
  int U = 0;
  while (V >= 1000 && U < 4) V /= 1000, ++U;
  std::snprintf(Buffer, 32, "%.3g%s", V, Units[U]);
  return Buffer;
}

std::string Entries(long N) {
  char B[32];
  return Count(static_cast<double>(N), B);
}

}  // namespace

int main(int Argc, char** Argv) {
  fs::path Work = Argc > 1 && Argv[1][0] != '-' ? fs::path(Argv[1]) : fs::temp_directory_path() / "tambrix-bench-outlook";
  const bool Quick = Argc > 1 && std::strcmp(Argv[Argc - 1], "--quick") == 0;
  fs::create_directories(Work);
  const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
  const double KernelSeconds = Quick ? 0.1 : 0.5;
  char B1[32], B2[32];

  std::printf("The limit L: one outcome's points added to %zu entries held in cache, best and second best kept\n",
              KernelEntries);
  std::vector<Lanes> Kinds{Lanes::Scalar32};
#if defined(KERNEL_AVX2)
  if (__builtin_cpu_supports("avx2")) Kinds.insert(Kinds.end(), {Lanes::Avx2Int32, Lanes::Avx2Int16});
#endif
  double L = 0;
  for (Lanes K : Kinds) {
    double One = 0, All = 0;
    for (int Try = 0; Try < 3; ++Try) {  // the machine may be busy: its best of three
      One = std::max(One, KernelRate(K, 1, KernelSeconds));
      All = std::max(All, KernelRate(K, Cores, KernelSeconds));
    }
    L = std::max(L, All);
    std::printf("  %-26s %8s e-o/s on 1 thread %8s e-o/s on %u threads\n", LanesName(K), Count(One, B1),
                Count(All, B2), Cores);
  }
  std::printf("L = %s entry-outcomes per second (%u threads)\n\n", Count(L, B1), Cores);
  std::fflush(stdout);

  const std::string Binary = Outlook();
  if (Binary.empty()) {
    std::printf("tambrix-outlook is not built beside %s: the runs of the command are left out\n", TAMBRIX_BINARY);
    fs::remove_all(Work);
    return 0;
  }
  const std::string Tambrix = TAMBRIX_BINARY;
  const std::string P = "pOUT.TXT\rk\x1b";

  // The big pool: a million entries (ten thousand with --quick), results through round 3.
  const long Big = Quick ? 10000 : 1000000;
  const long Small = 1000;
  fs::path Dir = Pool(Work, "big", Big, 3);

  std::printf("chances --exact: entry-outcomes per second against L\n");
  std::printf("  %-32s %10s %10s %14s %8s\n", "pool", "outcomes", "time (s)", "e-o/s", "of L");
  auto Exact = [&](const fs::path& D, long N, int Games, const char* What) {
    Measure M = Best(Command(Binary, D, {"chances", "--exact"}), D);
    double Done = static_cast<double>(N) * std::ldexp(1.0, Games);
    std::printf("  %-32s %10s %10.3f %14s %8.3f%s\n", What, Count(std::ldexp(1.0, Games), B1), M.Seconds,
                Count(Done / M.Seconds, B2), Done / M.Seconds / L, M.Ok ? "" : "  (failed)");
    std::fflush(stdout);
    return M;
  };
  ForgetRound(Dir, 3);
  Measure ExactBig = Exact(Dir, Big, 15, (Entries(Big) + " entries after round 2").c_str());
  fs::path Few = Pool(Work, "few", Small, Quick ? 2 : 1);
  Exact(Few, Small, Quick ? 15 : 31, (Entries(Small) + " entries after round " + (Quick ? "2" : "1")).c_str());
  std::printf("\n");

  std::printf("status: against option P (the standings to a file) on the same pool\n");
  std::printf("  %-32s %12s %12s %8s\n", "pool", "status (s)", "P (s)", "ratio");
  Measure StatusBig;
  // A budget far past the run, so that the figure is the whole decision: a run the default
  // budget cuts short would look as fast with entries left unknown.
  auto Status = [&](const fs::path& D, const std::string& What) {
    Measure S = Best(Command(Binary, D, {"status", "--budget", "1000"}), D);
    Measure Q = Best({Tambrix}, D, P, D / "OUT.TXT");
    fs::remove(D / "OUT.TXT");
    std::printf("  %-32s %12.3f %12.3f %8.2f%s\n", What.c_str(), S.Seconds, Q.Seconds, S.Seconds / Q.Seconds,
                S.Ok ? "" : "  (failed)");
    std::fflush(stdout);
    return S;
  };
  for (int Round : {1, 0}) {
    ForgetRound(Dir, Round + 1);
    Measure S = Status(Dir, Entries(Big) + " entries " + (Round ? "after round 1" : "before round 1"));
    if (Round == 1) StatusBig = S;
  }
  {
    // The same size of pool with picks that lean to the favorites, who also won round 1:
    // most entries are still in it, and the sweep carries far longer lists.
    fs::path Fav = Pool(Work, "favorites", Big, 1, true);
    Measure S = Status(Fav, Entries(Big) + " entries, favorites, round 1");
    std::printf("  %-32s peak memory %ld KiB, %.1f bytes per entry\n", "", S.MaxRssKb,
                static_cast<double>(S.MaxRssKb) * 1024.0 / static_cast<double>(Big));
    fs::remove_all(Fav);
  }
  std::printf("\n");

  const long SampleEntries = Quick ? 1000 : 10000;
  const long Samples = Quick ? 100000 : 1000000;
  fs::path Mid = Pool(Work, "mid", SampleEntries, 2);
  Measure S = Best(Command(Binary, Mid, {"chances", "--sample", std::to_string(Samples), "--seed", "1"}), Mid);
  double Done = static_cast<double>(SampleEntries) * static_cast<double>(Samples);
  std::printf("chances --sample %s at %s entries after round 2: %.3f s, %s entry-samples per second, %.3f of L\n\n",
              Count(static_cast<double>(Samples), B1), Entries(SampleEntries).c_str(), S.Seconds,
              Count(Done / S.Seconds, B2), Done / S.Seconds / L);

  // Memory: the peak of a run on the big pool above the peak of the same run on a small one.
  fs::path Base = Pool(Work, "base", 1000, 1);
  Measure StatusBase = Best(Command(Binary, Base, {"status", "--budget", "1000"}), Base);
  fs::path BaseExact = Pool(Work, "base2", 1000, 2);
  Measure ExactBase = Best(Command(Binary, BaseExact, {"chances", "--exact"}), BaseExact);
  // The peak of M above that of Against, per entry the larger pool has more.
  auto PerEntry = [&](const Measure& M, const Measure& Against, long Fewer = 1000) {
    return static_cast<double>(M.MaxRssKb - Against.MaxRssKb) * 1024.0 / static_cast<double>(Big - Fewer);
  };
  std::printf("Peak memory above the same run at 1k entries, per entry (target 64 bytes):\n");
  std::printf("  status after round 1, %s entries:    %8ld KiB, %.1f bytes per entry\n", Entries(Big).c_str(),
              StatusBig.MaxRssKb, PerEntry(StatusBig, StatusBase));
  std::printf("  chances --exact after round 2, same:  %8ld KiB, %.1f bytes per entry\n\n", ExactBig.MaxRssKb,
              PerEntry(ExactBig, ExactBase));
  // The same runs on a pool of half the entries: what each entry adds between the two sizes
  // leaves out every table whose size does not grow with the entries (each thread's table of
  // classes, for one), which the figure above counts.
  const long Half = Big / 2;
  fs::path Halved = Pool(Work, "half", Half, 2);
  Measure ExactHalf = Best(Command(Binary, Halved, {"chances", "--exact"}), Halved);
  ForgetRound(Halved, 2);
  Measure StatusHalf = Best(Command(Binary, Halved, {"status", "--budget", "1000"}), Halved);
  std::printf("Peak memory each entry adds from %s to %s entries (the fixed tables left out):\n", Entries(Half).c_str(),
              Entries(Big).c_str());
  std::printf("  status after round 1:                 %8ld KiB at %s, %.1f bytes per entry\n", StatusHalf.MaxRssKb,
              Entries(Half).c_str(), PerEntry(StatusBig, StatusHalf, Half));
  std::printf("  chances --exact after round 2:        %8ld KiB at %s, %.1f bytes per entry\n\n", ExactHalf.MaxRssKb,
              Entries(Half).c_str(), PerEntry(ExactBig, ExactHalf, Half));
  fs::remove_all(Halved);
  fs::remove_all(Dir);
  fs::remove_all(Mid);
  fs::remove_all(Base);
  fs::remove_all(BaseExact);
  fs::remove_all(Few);

  std::printf("How time grows: chances --exact, time per entry-outcome\n");
  std::printf("  %-34s %10s %14s\n", "pool", "time (s)", "ns per e-o");
  auto Grow = [&](long N, int Round) {
    fs::path D = Pool(Work, "grow", N, Round);
    int Games = 63 - (64 - (64 >> Round));
    Measure M = Best(Command(Binary, D, {"chances", "--exact"}), D);
    std::printf("  %-34s %10.3f %14.3f\n",
                (Entries(N) + " entries, " + std::to_string(Games) + (Games == 1 ? " game" : " games") + " left").c_str(), M.Seconds,
                M.Seconds / (static_cast<double>(N) * std::ldexp(1.0, Games)) * 1e9);
    std::fflush(stdout);
    fs::remove_all(D);
  };
  for (long N : Quick ? std::vector<long>{1000, 10000} : std::vector<long>{10000, 100000, 1000000}) Grow(N, 3);
  for (int Round : {5, 4, 3, 2}) Grow(Quick ? 1000 : 10000, Round);
  fs::remove_all(Work);
  return 0;
}
