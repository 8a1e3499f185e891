// The scored entries of the standings, filled and emptied by the standings report.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

constexpr std::size_t StandingNameMax = 32;

struct StandingRecord {
  char Name[StandingNameMax];
  std::uint8_t NameLength;
  std::int32_t Points;
  std::string_view NameText() const { return std::string_view(Name, NameLength); }
};

// Kept in chunks so that a million of them never move.
class StandingsList {
 public:
  void Clear();
  void Add(std::string_view Name, std::int32_t Points);
  std::size_t Size() const { return Count; }
  bool Empty() const { return Count == 0; }
  // Highest points first; equal points keep the order in which they were added.
  void Sort();
  // The record at a rank, once sorted.
  const StandingRecord& Ranked(std::size_t Rank) const { return At(Order[Rank]); }
  // Asks the memory for the record at a rank soon to be read; past the end, nothing.
  void Prefetch(std::size_t Rank) const {
    if (Rank >= Order.size()) return;
    const StandingRecord* Record = &At(Order[Rank]);
#if !defined(TAMBRIX_PORTABLE) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Written out: GCC drops a __builtin_prefetch here as if it had no use.
    asm volatile("prefetcht0 %0" : : "m"(*Record));
#else
    __builtin_prefetch(Record);
#endif
  }

 private:
  static constexpr std::size_t ChunkSize = 1 << 14;
  const StandingRecord& At(std::size_t I) const { return Chunks[I / ChunkSize][I % ChunkSize]; }
  std::vector<std::unique_ptr<StandingRecord[]>> Chunks;
  std::size_t Count = 0;
  std::vector<std::uint32_t> Order;  // record positions by rank
};
