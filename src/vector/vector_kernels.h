// The fast paths of the reader and of the two large reports: finding line ends, comparing
// a pick with the winner of its game, and filling the cells of the all-picks report; and
// the outlook's step over every entry's total when a game's winner is chosen, and the
// bit count its status sweep weighs two entries' picks by. Each
// instruction set has a source of its own beside this header (vector_plain.cpp,
// vector_sse2.cpp, vector_avx2.cpp); no other file uses vector instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The characters of a pick that count, and the columns of its cell: a team name's length.
constexpr std::size_t PickWidth = 19;

// The winner of one game as the pick compare wants it.
struct WinnerKey {
  alignas(32) char Text[32];  // the winner's first PickWidth bytes, zero-padded
  std::uint32_t Mask;         // one bit per character of the winner
  std::uint32_t Length;       // PickWidth + 1 when no pick can match
  std::int32_t Weight;
};

struct VectorKernels {
  const char* Name;  // "plain", "SSE2" or "AVX2"
  // The first CR, LF or Ctrl-Z from P, or Stop.
  const char* (*FindLineEnd)(const char* P, const char* Stop);
  // Writes to Out the positions of the line ends in the 64-byte blocks from From up to To
  // (a CR, a LF that does not follow a CR, or a Ctrl-Z) and returns how many. CarryCr tells
  // whether the byte before From is a CR, and is updated; ZSeen is set non-zero when a
  // Ctrl-Z was among them. The bytes up to the next multiple of 64 past To are read.
  std::size_t (*FindEnds)(const char* Base, std::size_t From, std::size_t To, std::uint64_t& CarryCr,
                          std::uint32_t* Out, std::uint64_t& ZSeen);
  // The sum of the weights of the Count picks that name their game's winner: a pick's
  // first PickWidth characters, less one enclosing quote at either end, are the winner.
  // 64 bytes from the start of every pick can be read.
  std::int32_t (*ScorePicks)(const std::string_view* Picks, const WinnerKey* Winners, int Count);
  // Puts the first PickWidth characters of each of the Count picks, padded with spaces,
  // in the cell at Entry + CellAt[K]. 64 bytes from the start of every pick can be read;
  // only the cells' own columns are written.
  void (*FillCells)(char* Entry, const std::size_t* CellAt, const std::string_view* Picks, int Count);
  // Out[X] = In[X], plus Delta where Column[X] is Id and Other where it is OtherId, for the
  // Count entries (Out may be In).
  void (*MoveTotals)(const std::uint8_t* Column, std::size_t Count, std::uint8_t Id, std::int32_t Delta,
                     std::uint8_t OtherId, std::int32_t Other, const std::int32_t* In, std::int32_t* Out);
  // Out[X] = Base[X] plus Weights[J] for each of the Games columns (Stride bytes apart)
  // whose pick for entry X is Ids[J], for the Count entries, in 16 bits that wrap: one
  // outcome's totals at once, kept in registers from the first game to the last.
  void (*ScoreColumns)(const std::uint8_t* Columns, std::size_t Stride, std::size_t Games, const std::uint8_t* Ids,
                       const std::uint16_t* Weights, const std::uint16_t* Base, std::size_t Count, std::uint16_t* Out);
  // The same in 8 bits that wrap, twice the entries to a register, for totals that span
  // fewer than 256 values.
  void (*ScoreColumns8)(const std::uint8_t* Columns, std::size_t Stride, std::size_t Games, const std::uint8_t* Ids,
                        const std::uint8_t* Weights, const std::uint8_t* Base, std::size_t Count, std::uint8_t* Out);
  // The sum over K below Count of Weights[K] for every bit that Masks[K] and
  // Words[WordOf[K]] hold both: the status sweep's weight of the games two entries pick
  // alike, read off their packed rows.
  std::int32_t (*WeighBits)(const std::uint64_t* Words, const std::uint64_t* Masks, const std::int32_t* Weights,
                            const std::uint8_t* WordOf, std::size_t Count);
};

// Fills in a winner's key; Played false makes it match no pick.
void MakeWinnerKey(WinnerKey& Key, std::string_view Winner, bool Played, std::int32_t Weight);

// Every variant this build holds and this machine can run, the plain one first and the
// fastest last.
const std::vector<const VectorKernels*>& RunnableKernels();
// The variant in use: the fastest, unless UseKernels chose another.
const VectorKernels& Kernels();
void UseKernels(const VectorKernels& Chosen);
