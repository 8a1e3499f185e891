// The AVX2 variant: 32 bytes at a time, chosen at run time on the machines that have it.
// Only the functions marked for AVX2 use its instructions, so the rest of the program
// runs anywhere.
#include "vector/vector_variants.h"

#if defined(TAMBRIX_X86_KERNELS)
#include <immintrin.h>

namespace {

using vector_parts::BlockEnds;
using vector_parts::TakeEnds;

__attribute__((target("avx2"), always_inline)) inline std::uint64_t Mask64(__m256i A, __m256i B, __m256i C) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(A, C)))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(B, C)))) << 32;
}

__attribute__((target("avx2,popcnt"))) std::size_t FindEndsAvx2(const char* Base, std::size_t From, std::size_t To,
                                                                 std::uint64_t& CarryCr, std::uint32_t* Out,
                                                                 std::uint64_t& ZSeen) {
  const __m256i Cr = _mm256_set1_epi8('\r'), Lf = _mm256_set1_epi8('\n'), Z = _mm256_set1_epi8(CtrlZ);
  std::size_t N = 0;
  for (std::size_t P = From; P < To; P += 64) {
    const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Base + P));
    const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Base + P + 32));
    const std::uint64_t Ends = BlockEnds(Mask64(A, B, Cr), Mask64(A, B, Lf), Mask64(A, B, Z), CarryCr, ZSeen);
    N += TakeEnds(Ends, __builtin_popcountll(Ends), static_cast<std::uint32_t>(P), Out + N);
  }
  return N;
}

// A pick without quotes at its ends is compared with the winner in one vector compare.
__attribute__((target("avx2"), always_inline)) inline bool PickWinsAvx2(std::string_view Line, const WinnerKey& G) {
  const char* S = Line.data();
  const std::size_t N = std::min(Line.size(), PickWidth);
  if (__builtin_expect((S[0] != '"') & (S[N - (N > 0)] != '"'), 1)) {
    const __m256i Pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(S));
    const std::uint32_t Same = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(Pick, _mm256_load_si256(reinterpret_cast<const __m256i*>(G.Text)))));
    return ((Same & G.Mask) == G.Mask) & (N == G.Length);
  }
  return vector_parts::PickWinsPlain(Line, G);
}

__attribute__((target("avx2"))) std::int32_t ScorePicksAvx2(const std::string_view* Picks, const WinnerKey* Winners,
                                                             int Count) {
  std::int32_t Points = 0;
  for (int K = 0; K < Count; ++K) Points += Winners[K].Weight & -static_cast<std::int32_t>(PickWinsAvx2(Picks[K], Winners[K]));
  return Points;
}

// Sixty-four entries at a time, their totals in four registers through every game: each
// game's sixteen picks widened to 16 bits as they load, then compared with its winner.
__attribute__((target("avx2"))) void ScoreColumnsAvx2(const std::uint8_t* Columns, std::size_t Stride, std::size_t Games,
                                                      const std::uint8_t* Ids, const std::uint16_t* Weights,
                                                      const std::uint16_t* Base, std::size_t Count, std::uint16_t* Out) {
  std::size_t X = 0;
  for (; X + 64 <= Count; X += 64) {
    __m256i T[4];
    for (int K = 0; K < 4; ++K) T[K] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Base + X + 16 * K));
    const std::uint8_t* C = Columns + X;
    for (std::size_t J = 0; J < Games; ++J, C += Stride) {
      const __m256i Want = _mm256_set1_epi16(Ids[J]);
      const __m256i W = _mm256_set1_epi16(static_cast<short>(Weights[J]));
      for (int K = 0; K < 4; ++K) {
        const __m256i Picks = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(C + 16 * K)));
        T[K] = _mm256_add_epi16(T[K], _mm256_and_si256(_mm256_cmpeq_epi16(Picks, Want), W));
      }
    }
    for (int K = 0; K < 4; ++K) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X + 16 * K), T[K]);
  }
  vector_parts::ScoreColumnsPlain(Columns, Stride, Games, Ids, Weights, Base, X, Count, Out);
}

// A hundred and twenty-eight entries at a time in four registers of 8-bit totals.
__attribute__((target("avx2"))) void ScoreColumns8Avx2(const std::uint8_t* Columns, std::size_t Stride, std::size_t Games,
                                                       const std::uint8_t* Ids, const std::uint8_t* Weights,
                                                       const std::uint8_t* Base, std::size_t Count, std::uint8_t* Out) {
  std::size_t X = 0;
  for (; X + 128 <= Count; X += 128) {
    __m256i T[4];
    for (int K = 0; K < 4; ++K) T[K] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Base + X + 32 * K));
    const std::uint8_t* C = Columns + X;
    for (std::size_t J = 0; J < Games; ++J, C += Stride) {
      const __m256i Want = _mm256_set1_epi8(static_cast<char>(Ids[J]));
      const __m256i W = _mm256_set1_epi8(static_cast<char>(Weights[J]));
      for (int K = 0; K < 4; ++K) {
        const __m256i Picks = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(C + 32 * K));
        T[K] = _mm256_add_epi8(T[K], _mm256_and_si256(_mm256_cmpeq_epi8(Picks, Want), W));
      }
    }
    for (int K = 0; K < 4; ++K) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X + 32 * K), T[K]);
  }
  vector_parts::ScoreColumns8Sse2(Columns + X, Stride, Games, Ids, Weights, Base + X, Count - X, Out + X);
}

}  // namespace

// A cell of 19 columns and a single short line gain nothing from wider vectors: those two
// are the SSE2 ones.
const VectorKernels Avx2Kernels{"AVX2", vector_parts::FindLineEndSse2, FindEndsAvx2, ScorePicksAvx2,
                                vector_parts::FillCellsSse2, vector_parts::MoveTotalsSse2, ScoreColumnsAvx2,
                                ScoreColumns8Avx2};
#endif
