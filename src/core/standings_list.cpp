#include "core/standings_list.h"

#include <algorithm>
#include <cstring>

void StandingsList::Clear() {
  Chunks.clear();
  Chunks.shrink_to_fit();
  Order.clear();
  Order.shrink_to_fit();
  Count = 0;
}

void StandingsList::Add(std::string_view Name, std::int32_t Points) {
  if (Count % ChunkSize == 0) Chunks.emplace_back(new StandingRecord[ChunkSize]);
  StandingRecord& R = Chunks.back()[Count % ChunkSize];
  R.NameLength = static_cast<std::uint8_t>(std::min(Name.size(), StandingNameMax));
  std::memcpy(R.Name, Name.data(), R.NameLength);
  R.Points = Points;
  ++Count;
}

void StandingsList::Sort() {
  // A counting sort on the points, highest first: one pass counts each score, one places
  // the records, taken in file order, so equal points keep the order they were added in.
  Order.assign(Count, 0);
  if (Count == 0) return;
  std::int32_t Low = At(0).Points, High = Low;
  for (std::size_t I = 1; I < Count; ++I) {
    Low = std::min(Low, At(I).Points);
    High = std::max(High, At(I).Points);
  }
  const std::uint64_t Span = static_cast<std::uint64_t>(static_cast<std::int64_t>(High) - Low) + 1;
  if (Span > std::max<std::uint64_t>(Count, 1u << 16) * 4) {
    // Scores spread far wider than there are records: sort the positions instead.
    for (std::size_t I = 0; I < Count; ++I) Order[I] = static_cast<std::uint32_t>(I);
    std::stable_sort(Order.begin(), Order.end(), [this](std::uint32_t A, std::uint32_t B) { return At(A).Points > At(B).Points; });
    return;
  }
  auto Below = [&](std::size_t I) { return static_cast<std::size_t>(static_cast<std::int64_t>(High) - At(I).Points); };
  std::vector<std::uint32_t> Slot(Span + 1, 0);
  for (std::size_t I = 0; I < Count; ++I) ++Slot[Below(I) + 1];
  for (std::size_t K = 1; K <= Span; ++K) Slot[K] += Slot[K - 1];
  for (std::size_t I = 0; I < Count; ++I) Order[Slot[Below(I)]++] = static_cast<std::uint32_t>(I);
}
