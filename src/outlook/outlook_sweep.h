// Status by one sweep over the outcomes, weightiest games first: every entry that could
// still be first rides down the branches where it could, the rest are left behind, and
// an entry is out once no branch keeps it. Sound only when no open game takes points away.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "outlook/outlook.h"

// Entries with the same total so far and the same picks in every open game always score
// alike, so they are decided once; a kind of two or more entries can never be alone first.
// Kinds are numbered in the order of their picks from the final down.
struct EntryKinds {
  std::vector<std::uint32_t> OfEntry;     // entry -> kind
  std::vector<std::uint32_t> FirstEntry;  // kind -> its first entry in file order
  std::vector<std::uint8_t> Many;         // kind -> whether it holds two entries or more
  std::uint32_t Count() const { return static_cast<std::uint32_t>(FirstEntry.size()); }

  // Each kind's picks in the open games, packed, so that the pool's rows can go: a pick is
  // held as its number among the names that can still win its game (0 for any other name,
  // which earns nothing in any outcome), in the fewest bits that hold those numbers. After
  // round 1 a kind's 31 picks take 11 bytes.
  std::vector<std::uint8_t> Packed;  // Stride bytes a kind, and 8 more at the end
  std::size_t Stride = 0;
  std::vector<std::uint32_t> Bit;                     // by column: where its number starts
  std::vector<std::uint8_t> Mask;                     // by column: the bits of its number
  std::vector<std::array<std::uint8_t, 128>> NameOf;  // by column: number -> name id, 0 -> NoPick
  // Kind K's pick in open game Column: a name id that can still win it, or NoPick.
  std::uint8_t Pick(std::uint32_t K, std::size_t Column) const {
    std::uint64_t Word;
    std::memcpy(&Word, Packed.data() + K * Stride + Bit[Column] / 8, sizeof Word);
    return NameOf[Column][(Word >> (Bit[Column] % 8)) & Mask[Column]];
  }
  const std::uint8_t* PackedRow(std::uint32_t K) const { return Packed.data() + K * Stride; }
  // Kind K's picks as a row of the pool, with NoPick for a name that can no longer win.
  void Unpack(std::uint32_t K, std::uint8_t* Row) const {
    for (std::size_t J = 0; J < Bit.size(); ++J) Row[J] = Pick(K, J);
  }
};
EntryKinds GroupKinds(const Pool& P, unsigned Threads);

// The sweep numbers kinds in 29 bits: a pool of more entries is left to the search.
constexpr std::uint32_t SweepKindLimit = (1u << 29) - 1;

// The sweep's shortcuts in long lists, each deciding as the sweep without it (the tests
// take each in every list, or in none):
// - kinds done that pick alike in the games a branch leaves open are merged, in lists of
//   MergeFrom items or more (a shorter list costs more to merge than it saves);
// - a list whose kinds that want are few (63 at most), with RivalsFrom items or more for
//   each, has each of them weighed against every kind of the list as sure as it, not only
//   the two surest: in a pool whose brackets are much alike, a kind that will turn out
//   never first there is mostly passed by some kind close to it, long before the branch is
//   split far enough for the surest kinds to pass it (in a shorter list that costs more
//   than it saves);
// - with Surest, a list whose kinds that want are more has each of them weighed against
//   its surest kinds, at a cost of about two reads of the list (or, where nearly every
//   kind of it wants, as in the lists one and two games down, one weighing against each of
//   the 16 surest for each kind);
// - in lists of DominatedFrom items or more, a kind done that never gets ahead of one of
//   the surest kinds done in any outcome of the branch is let go: that kind stands in the
//   way of every kind it would, in every branch below;
// - the lists one and two games down and the root's are made in parts of PartItems items
//   or more, which the threads that would wait for them take.
struct SweepShortcuts {
  std::size_t MergeFrom = 16384;
  std::size_t RivalsFrom = 128;
  bool Surest = true;
  std::size_t DominatedFrom = 1024;
  std::size_t PartItems = 32768;
};

// The status of every kind (Unknown where the deadline cut the sweep short).
std::vector<EntryStatus> SweepStatus(const Pool& P, const EntryKinds& K,
                                     std::chrono::steady_clock::time_point Deadline, unsigned Threads,
                                     const SweepShortcuts& Shortcuts = {});
