// The SSE2 variant: 16 bytes at a time, on every x86-64.
#include "vector/vector_variants.h"

#if defined(TAMBRIX_X86_KERNELS)
#include <immintrin.h>

const char* vector_parts::FindLineEndSse2(const char* P, const char* Stop) {
  const __m128i Cr = _mm_set1_epi8('\r'), Lf = _mm_set1_epi8('\n'), Z = _mm_set1_epi8(CtrlZ);
  while (Stop - P >= 16) {
    __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    __m128i Hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, Cr), _mm_cmpeq_epi8(V, Lf)), _mm_cmpeq_epi8(V, Z));
    int Mask = _mm_movemask_epi8(Hit);
    if (Mask) return P + __builtin_ctz(static_cast<unsigned>(Mask));
    P += 16;
  }
  while (P < Stop && *P != '\r' && *P != '\n' && *P != CtrlZ) ++P;
  return P;
}

namespace {

using vector_parts::BlockEnds;
using vector_parts::TakeEnds;

std::size_t FindEndsSse2(const char* Base, std::size_t From, std::size_t To, std::uint64_t& CarryCr,
                         std::uint32_t* Out, std::uint64_t& ZSeen) {
  const __m128i Cr = _mm_set1_epi8('\r'), Lf = _mm_set1_epi8('\n'), Z = _mm_set1_epi8(CtrlZ);
  std::size_t N = 0;
  for (std::size_t P = From; P < To; P += 64) {
    const __m128i V[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(Base + P)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(Base + P + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(Base + P + 32)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(Base + P + 48))};
    auto Mask = [&](__m128i C) __attribute__((always_inline)) {
      auto M = [C](__m128i X) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(X, C))));
      };
      return M(V[0]) | M(V[1]) << 16 | M(V[2]) << 32 | M(V[3]) << 48;
    };
    const std::uint64_t Ends = BlockEnds(Mask(Cr), Mask(Lf), Mask(Z), CarryCr, ZSeen);
    // The number of bits set, without needing the popcnt instruction.
    std::uint64_t X = Ends - ((Ends >> 1) & 0x5555555555555555u);
    X = (X & 0x3333333333333333u) + ((X >> 2) & 0x3333333333333333u);
    X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    N += TakeEnds(Ends, static_cast<int>((X * 0x0101010101010101u) >> 56), static_cast<std::uint32_t>(P), Out + N);
  }
  return N;
}

// A pick without quotes at its ends is compared with the winner in two vector compares
// and no branch; the mask keeps the winner's characters.
inline bool PickWinsSse2(std::string_view Line, const WinnerKey& G) {
  const char* S = Line.data();
  const std::size_t N = std::min(Line.size(), PickWidth);
  if (__builtin_expect((S[0] != '"') & (S[N - (N > 0)] != '"'), 1)) {
    const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S));
    const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 16));
    const std::uint32_t Same =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Low, _mm_load_si128(reinterpret_cast<const __m128i*>(G.Text))))) |
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(High, _mm_load_si128(reinterpret_cast<const __m128i*>(G.Text + 16))))) << 16;
    return ((Same & G.Mask) == G.Mask) & (N == G.Length);
  }
  return vector_parts::PickWinsPlain(Line, G);
}

std::int32_t ScorePicksSse2(const std::string_view* Picks, const WinnerKey* Winners, int Count) {
  std::int32_t Points = 0;
  for (int K = 0; K < Count; ++K) Points += Winners[K].Weight & -static_cast<std::int32_t>(PickWinsSse2(Picks[K], Winners[K]));
  return Points;
}

}  // namespace

// Two overlapping 16-byte stores cover the 19 columns; each keeps the pick's bytes below
// N and spaces from N on, chosen by a mask read from a step of 0xFF and 0 bytes.
void vector_parts::FillCellsSse2(char* Entry, const std::size_t* CellAt, const std::string_view* Picks, int Count) {
  static_assert(PickWidth > 16 && PickWidth <= 32, "a cell is covered by two 16-byte stores");
  alignas(16) static const unsigned char Step[64] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i Spaces = _mm_set1_epi8(' ');
  for (int K = 0; K < Count; ++K) {
    char* const Cell = Entry + CellAt[K];
    const std::string_view Pick = Picks[K];
    const std::size_t N = std::min(Pick.size(), PickWidth);
    auto Put = [&](std::size_t At) __attribute__((always_inline)) {
      const __m128i Keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Step + 32 - N + At));
      const __m128i Text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pick.data() + At));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Cell + At),
                       _mm_or_si128(_mm_and_si128(Keep, Text), _mm_andnot_si128(Keep, Spaces)));
    };
    Put(0);
    Put(PickWidth - 16);
  }
}

// Sixteen entries at a time: one byte compare per team, its mask widened to the four lanes
// of 32 bits by unpacking it with itself (-O2 does not vectorise the plain loop).
void vector_parts::MoveTotalsSse2(const std::uint8_t* C, std::size_t Count, std::uint8_t Id, std::int32_t Delta,
                                  std::uint8_t OtherId, std::int32_t Other, const std::int32_t* In, std::int32_t* Out) {
  const __m128i Want = _mm_set1_epi8(static_cast<char>(Id)), Add = _mm_set1_epi32(Delta);
  const __m128i OtherWant = _mm_set1_epi8(static_cast<char>(OtherId)), OtherAdd = _mm_set1_epi32(Other);
  auto Widen = [](__m128i M, __m128i* Masks) __attribute__((always_inline)) {
    const __m128i Lo = _mm_unpacklo_epi8(M, M), Hi = _mm_unpackhi_epi8(M, M);
    Masks[0] = _mm_unpacklo_epi16(Lo, Lo);
    Masks[1] = _mm_unpackhi_epi16(Lo, Lo);
    Masks[2] = _mm_unpacklo_epi16(Hi, Hi);
    Masks[3] = _mm_unpackhi_epi16(Hi, Hi);
  };
  std::size_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    const __m128i Picks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(C + X));
    __m128i Masks[4], OtherMasks[4];
    Widen(_mm_cmpeq_epi8(Picks, Want), Masks);
    Widen(_mm_cmpeq_epi8(Picks, OtherWant), OtherMasks);
    for (int K = 0; K < 4; ++K) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + X + 4 * K));
      const __m128i Step = _mm_add_epi32(_mm_and_si128(Masks[K], Add), _mm_and_si128(OtherMasks[K], OtherAdd));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + X + 4 * K), _mm_add_epi32(V, Step));
    }
  }
  MoveTotalsPlain(C, X, Count, Id, Delta, OtherId, Other, In, Out);
}

namespace {

// The lanes of the totals step: 8-bit ones hold 16 entries to a register, 16-bit ones 8,
// each game's eight picks widened to 16 bits as they load.
struct Sse2Lanes8 {
  using Lane = std::uint8_t;
  static constexpr std::size_t Width = 16;
  static __m128i Splat(Lane V) { return _mm_set1_epi8(static_cast<char>(V)); }
  static __m128i Picks(const std::uint8_t* C) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(C)); }
  static __m128i Same(__m128i A, __m128i B) { return _mm_cmpeq_epi8(A, B); }
  static __m128i Add(__m128i A, __m128i B) { return _mm_add_epi8(A, B); }
};
struct Sse2Lanes16 {
  using Lane = std::uint16_t;
  static constexpr std::size_t Width = 8;
  static __m128i Splat(Lane V) { return _mm_set1_epi16(static_cast<short>(V)); }
  static __m128i Picks(const std::uint8_t* C) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(C)), _mm_setzero_si128());
  }
  static __m128i Same(__m128i A, __m128i B) { return _mm_cmpeq_epi16(A, B); }
  static __m128i Add(__m128i A, __m128i B) { return _mm_add_epi16(A, B); }
};

// Four registers of entries at a time, their totals held there through every game: a
// compare, a mask and an add per game and register.
template <typename L>
void ScoreColumnsSse2(const std::uint8_t* Columns, std::size_t Stride, std::size_t Games, const std::uint8_t* Ids,
                      const typename L::Lane* Weights, const typename L::Lane* Base, std::size_t Count,
                      typename L::Lane* Out) {
  std::size_t X = 0;
  for (; X + 4 * L::Width <= Count; X += 4 * L::Width) {
    __m128i T[4];
    for (std::size_t K = 0; K < 4; ++K) T[K] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Base + X + L::Width * K));
    const std::uint8_t* C = Columns + X;
    for (std::size_t J = 0; J < Games; ++J, C += Stride) {
      const __m128i Want = L::Splat(Ids[J]), W = L::Splat(Weights[J]);
      for (std::size_t K = 0; K < 4; ++K) T[K] = L::Add(T[K], _mm_and_si128(L::Same(L::Picks(C + L::Width * K), Want), W));
    }
    for (std::size_t K = 0; K < 4; ++K) _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + X + L::Width * K), T[K]);
  }
  vector_parts::ScoreColumnsPlain(Columns, Stride, Games, Ids, Weights, Base, X, Count, Out);
}

// SSE2 has no bit count of its own: the plain one.
std::int32_t WeighBitsSse2(const std::uint64_t* Words, const std::uint64_t* Masks, const std::int32_t* Weights,
                           const std::uint8_t* WordOf, std::size_t Count) {
  return vector_parts::WeighBitsPlain(Words, Masks, Weights, WordOf, Count);
}

}  // namespace

const VectorKernels Sse2Kernels{"SSE2", vector_parts::FindLineEndSse2, FindEndsSse2, ScorePicksSse2,
                                vector_parts::FillCellsSse2, vector_parts::MoveTotalsSse2,
                                ScoreColumnsSse2<Sse2Lanes16>, ScoreColumnsSse2<Sse2Lanes8>, WeighBitsSse2};
#endif
