// What the variants of the vector kernels share; only the vector sources include this.
#pragma once

#include <algorithm>

#include "base/text.h"
#include "vector/vector_kernels.h"

// Whether this build holds the x86 variants: not in a portable build, which compiles no
// vector instructions at all.
#if !defined(TAMBRIX_PORTABLE) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && \
    defined(__SSE2__)
#define TAMBRIX_X86_KERNELS 1
#endif

extern const VectorKernels PlainKernels;
#if defined(TAMBRIX_X86_KERNELS)
extern const VectorKernels Sse2Kernels;
extern const VectorKernels Avx2Kernels;
#endif

namespace vector_parts {

// The rule every variant keeps, written plainly.
inline bool PickWinsPlain(std::string_view Pick, const WinnerKey& G) {
  return Unquoted(Pick.substr(0, PickWidth)) == std::string_view(G.Text, G.Length);
}

// Writes the position (At plus the bit number) of each of the Count bits set in Ends to
// Out, eight at a time whatever the count, as 64 bytes seldom hold more lines.
inline std::size_t TakeEnds(std::uint64_t Ends, int Count, std::uint32_t At, std::uint32_t* Out) {
  for (int I = 0; I < Count; I += 8) {
    std::uint32_t* O = Out + I;
    auto Take = [&](int K) __attribute__((always_inline)) {
      O[K] = At + static_cast<std::uint32_t>(__builtin_ctzll(Ends | (std::uint64_t{1} << 63)));
      Ends &= Ends - 1;
    };
    Take(0), Take(1), Take(2), Take(3), Take(4), Take(5), Take(6), Take(7);
  }
  return static_cast<std::size_t>(Count);
}

// The line ends of one 64-byte block from its masks of CR, LF and Ctrl-Z bytes: a CR, a
// LF that does not follow a CR, or a Ctrl-Z. CarryCr is whether the byte before the block
// is a CR, and becomes whether its last byte is; ZSeen keeps every Ctrl-Z.
inline std::uint64_t BlockEnds(std::uint64_t CrMask, std::uint64_t LfMask, std::uint64_t ZMask, std::uint64_t& CarryCr,
                               std::uint64_t& ZSeen) {
  const std::uint64_t Ends = CrMask | ZMask | (LfMask & ~((CrMask << 1) | CarryCr));
  CarryCr = CrMask >> 63;
  ZSeen |= ZMask;
  return Ends;
}

// The totals step written plainly: the plain variant, and the tail of the others.
inline void MoveTotalsPlain(const std::uint8_t* C, std::size_t From, std::size_t Count, std::uint8_t Id,
                            std::int32_t Delta, std::uint8_t OtherId, std::int32_t Other, const std::int32_t* In,
                            std::int32_t* Out) {
  for (std::size_t X = From; X < Count; ++X)
    Out[X] = In[X] + (Delta & -static_cast<std::int32_t>(C[X] == Id)) + (Other & -static_cast<std::int32_t>(C[X] == OtherId));
}

template <typename Lane>
inline void ScoreColumnsPlain(const std::uint8_t* Columns, std::size_t Stride, std::size_t Games, const std::uint8_t* Ids,
                              const Lane* Weights, const Lane* Base, std::size_t From, std::size_t Count, Lane* Out) {
  for (std::size_t X = From; X < Count; ++X) {
    Lane T = Base[X];
    for (std::size_t J = 0; J < Games; ++J)
      T = static_cast<Lane>(T + (Weights[J] & -static_cast<Lane>(Columns[J * Stride + X] == Ids[J])));
    Out[X] = T;
  }
}

// Written once: the plain variant's bit count, and with the processor's own where a
// variant's target has it.
__attribute__((always_inline)) inline std::int32_t WeighBitsPlain(const std::uint64_t* Words, const std::uint64_t* Masks,
                                                                  const std::int32_t* Weights, const std::uint8_t* WordOf,
                                                                  std::size_t Count) {
  std::int32_t Sum = 0;
  for (std::size_t K = 0; K < Count; ++K) Sum += Weights[K] * __builtin_popcountll(Words[WordOf[K]] & Masks[K]);
  return Sum;
}

#if defined(TAMBRIX_X86_KERNELS)
// The SSE2 ones that the AVX2 variant uses too.
const char* FindLineEndSse2(const char* P, const char* Stop);
void FillCellsSse2(char* Entry, const std::size_t* CellAt, const std::string_view* Picks, int Count);
void MoveTotalsSse2(const std::uint8_t* Column, std::size_t Count, std::uint8_t Id, std::int32_t Delta,
                    std::uint8_t OtherId, std::int32_t Other, const std::int32_t* In, std::int32_t* Out);
#endif

}  // namespace vector_parts
