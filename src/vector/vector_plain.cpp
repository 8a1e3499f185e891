// The variant without vector instructions: what every other variant must give.
#include <cstring>

#include "vector/vector_variants.h"

namespace {

const char* FindLineEndPlain(const char* P, const char* Stop) {
  while (P < Stop && *P != '\r' && *P != '\n' && *P != CtrlZ) ++P;
  return P;
}

// Goes byte by byte, so nothing at or past To is read, and From and To need not lie on block
// boundaries.
std::size_t FindEndsPlain(const char* Base, std::size_t From, std::size_t To, std::uint64_t& CarryCr,
                          std::uint32_t* Out, std::uint64_t& ZSeen) {
  std::size_t N = 0;
  for (std::size_t P = From; P < To; ++P) {
    const char C = Base[P];
    ZSeen |= C == CtrlZ;
    // Of a CR LF pair only the CR is written: "a\r\nb" from position 0 gives 1, and the LF at 2 is
    // skipped. A CR as the last byte leaves CarryCr set, so a LF that opens the next call is
    // skipped too.
    if (C == '\r' || C == CtrlZ || (C == '\n' && !CarryCr)) Out[N++] = static_cast<std::uint32_t>(P);
    CarryCr = C == '\r';
  }
  return N;
}

std::int32_t ScorePicksPlain(const std::string_view* Picks, const WinnerKey* Winners, int Count) {
  std::int32_t Points = 0;
  for (int K = 0; K < Count; ++K)
    if (vector_parts::PickWinsPlain(Picks[K], Winners[K])) Points += Winners[K].Weight;
  return Points;
}

void FillCellsPlain(char* Entry, const std::size_t* CellAt, const std::string_view* Picks, int Count) {
  for (int K = 0; K < Count; ++K) {
    // A pick of 5 characters gives 5 bytes and 14 spaces; one of 25 is cut to 19 and no space is
    // added.
    const std::size_t N = std::min(Picks[K].size(), PickWidth);
    std::memcpy(Entry + CellAt[K], Picks[K].data(), N);
    std::memset(Entry + CellAt[K] + N, ' ', PickWidth - N);
  }
}

void MoveTotalsPlain(const std::uint8_t* C, std::size_t Count, std::uint8_t Id, std::int32_t Delta, std::uint8_t OtherId,
                     std::int32_t Other, const std::int32_t* In, std::int32_t* Out) {
  vector_parts::MoveTotalsPlain(C, 0, Count, Id, Delta, OtherId, Other, In, Out);
}

// Serves both lane widths. The sum is cut to the lane after each game, so in 8 bits 250 + 10
// becomes 4, as in a vector lane.
template <typename Lane>
void ScoreColumnsPlain(const std::uint8_t* Columns, std::size_t Stride, std::size_t Games, const std::uint8_t* Ids,
                       const Lane* Weights, const Lane* Base, std::size_t Count, Lane* Out) {
  vector_parts::ScoreColumnsPlain(Columns, Stride, Games, Ids, Weights, Base, 0, Count, Out);
}

std::int32_t WeighBitsPlain(const std::uint64_t* Words, const std::uint64_t* Masks, const std::int32_t* Weights,
                            const std::uint8_t* WordOf, std::size_t Count) {
  return vector_parts::WeighBitsPlain(Words, Masks, Weights, WordOf, Count);
}

}  // namespace

// The initialisers go by position, so their order must follow the members of VectorKernels.
const VectorKernels PlainKernels{"plain",
                                 FindLineEndPlain,
                                 FindEndsPlain,
                                 ScorePicksPlain,
                                 FillCellsPlain,
                                 MoveTotalsPlain,
                                 ScoreColumnsPlain<std::uint16_t>,
                                 ScoreColumnsPlain<std::uint8_t>,
                                 WeighBitsPlain};
