// Status by one sweep over the outcomes, weightiest games first: every entry that could
// still be first rides down the branches where it could, the rest are left behind, and
// an entry is out once no branch keeps it. Sound only when no open game takes points away.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "outlook/outlook.h"

// Entries with the same total so far and the same picks in every open game always score
// alike, so they are decided once; a kind of two or more entries can never be alone first.
struct EntryKinds {
  std::vector<std::uint32_t> OfEntry;     // entry -> kind
  std::vector<std::uint32_t> FirstEntry;  // kind -> its first entry in file order
  std::vector<std::uint8_t> Many;         // kind -> whether it holds two entries or more
  std::uint32_t Count() const { return static_cast<std::uint32_t>(FirstEntry.size()); }
};
EntryKinds GroupKinds(const Pool& P);

// The sweep numbers kinds in 30 bits: a pool of more entries is left to the search.
constexpr std::uint32_t SweepKindLimit = (1u << 30) - 1;

// The status of every kind (Unknown where the deadline cut the sweep short).
std::vector<EntryStatus> SweepStatus(const Pool& P, const EntryKinds& K,
                                     std::chrono::steady_clock::time_point Deadline, unsigned Threads);
