#include "core/pool_state.h"

#include <algorithm>
#include <cstring>

void InitialisePoolState(PoolState& P) {
  P.ReportOpen = false;
  P.ResultsThrough = -1;
  P.Standings.Clear();
  P.PlayerCount = 0;
  for (auto& R : P.Results)
    for (auto& Slot : R) Slot.clear();
  P.RoundFileNames[0] = "FIELD.DAT";
  for (int R = 1; R <= 6; ++R) P.RoundFileNames[R] = "ROUND" + std::to_string(R) + ".DAT";
}

int GamesInRound(int RoundNumber) {
  if (RoundNumber <= 0) return 64;
  int Games = 64;
  for (int I = 0; I < RoundNumber && Games > 0; ++I) Games /= 2;
  return Games;
}

std::string StripQuotes(std::string_view Line) { return std::string(Unquoted(Line)); }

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
  // One key per record: points turned into an unsigned order, inverted for highest
  // first, then the position in the picks file, so a plain sort keeps ties in order.
  Order.resize(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    std::uint32_t Rank = ~(static_cast<std::uint32_t>(At(I).Points) ^ 0x80000000u);
    Order[I] = (static_cast<std::uint64_t>(Rank) << 32) | static_cast<std::uint64_t>(I);
  }
  std::sort(Order.begin(), Order.end());
}
