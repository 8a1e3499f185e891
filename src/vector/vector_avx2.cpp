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

// The lanes of the totals step: 8-bit ones hold 32 entries to a register, 16-bit ones 16,
// each game's sixteen picks widened to 16 bits as they load.
#define AVX2 __attribute__((target("avx2"), always_inline)) static inline
struct Avx2Lanes8 {
  using Lane = std::uint8_t;
  static constexpr std::size_t Width = 32;
  AVX2 __m256i Splat(Lane V) { return _mm256_set1_epi8(static_cast<char>(V)); }
  AVX2 __m256i Picks(const std::uint8_t* C) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(C)); }
  AVX2 __m256i Same(__m256i A, __m256i B) { return _mm256_cmpeq_epi8(A, B); }
  AVX2 __m256i Add(__m256i A, __m256i B) { return _mm256_add_epi8(A, B); }
};
struct Avx2Lanes16 {
  using Lane = std::uint16_t;
  static constexpr std::size_t Width = 16;
  AVX2 __m256i Splat(Lane V) { return _mm256_set1_epi16(static_cast<short>(V)); }
  AVX2 __m256i Picks(const std::uint8_t* C) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(C)));
  }
  AVX2 __m256i Same(__m256i A, __m256i B) { return _mm256_cmpeq_epi16(A, B); }
  AVX2 __m256i Add(__m256i A, __m256i B) { return _mm256_add_epi16(A, B); }
};
#undef AVX2

// Four registers of entries at a time, their totals held there through every game: a
// compare, a mask and an add per game and register.
template <typename L>
__attribute__((target("avx2"))) void ScoreColumnsAvx2(const std::uint8_t* Columns, std::size_t Stride, std::size_t Games,
                                                      const std::uint8_t* Ids, const typename L::Lane* Weights,
                                                      const typename L::Lane* Base, std::size_t Count,
                                                      typename L::Lane* Out) {
  std::size_t X = 0;
  for (; X + 4 * L::Width <= Count; X += 4 * L::Width) {
    __m256i T[4];
    for (std::size_t K = 0; K < 4; ++K) T[K] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Base + X + L::Width * K));
    const std::uint8_t* C = Columns + X;
    for (std::size_t J = 0; J < Games; ++J, C += Stride) {
      const __m256i Want = L::Splat(Ids[J]), W = L::Splat(Weights[J]);
      for (std::size_t K = 0; K < 4; ++K)
        T[K] = L::Add(T[K], _mm256_and_si256(L::Same(L::Picks(C + L::Width * K), Want), W));
    }
    for (std::size_t K = 0; K < 4; ++K) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X + L::Width * K), T[K]);
  }
  vector_parts::ScoreColumnsPlain(Columns, Stride, Games, Ids, Weights, Base, X, Count, Out);
}

// The plain loop, its bit count the processor's own.
__attribute__((target("popcnt"))) std::int32_t WeighBitsPopcnt(const std::uint64_t* Words, const std::uint64_t* Masks,
                                                               const std::int32_t* Weights, const std::uint8_t* WordOf,
                                                               std::size_t Count) {
  return vector_parts::WeighBitsPlain(Words, Masks, Weights, WordOf, Count);
}

}  // namespace

// A cell of 19 columns and a single short line gain nothing from wider vectors: those two
// are the SSE2 ones.
const VectorKernels Avx2Kernels{"AVX2", vector_parts::FindLineEndSse2, FindEndsAvx2, ScorePicksAvx2,
                                vector_parts::FillCellsSse2, vector_parts::MoveTotalsSse2,
                                ScoreColumnsAvx2<Avx2Lanes16>, ScoreColumnsAvx2<Avx2Lanes8>, WeighBitsPopcnt};
#endif
