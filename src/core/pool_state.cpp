/*
 * Resets the pool state and works out round sizes.
 */
#include "core/pool_state.h"

void InitialisePoolState(PoolState& P) {
  P.ReportOpen = false;
  P.ResultsThrough = -1;
  P.Standings.Clear();
  P.PlayerCount = 0;
  for (auto& R : P.Results)
    for (auto& Slot : R) Slot.clear();
  for (int R = 0; R <= 6; ++R) P.RoundFileNames[R] = RoundFileName(R);
}

int GamesInRound(int RoundNumber) {
  if (RoundNumber <= 0) return 64;
  int Games = 64;
  // Halving 64 gives 32 for round 1, 1 for round 6 and 0 from round 7 on.
  for (int I = 0; I < RoundNumber && Games > 0; ++I) Games /= 2;
  return Games;
}

std::string StripQuotes(std::string_view Line) { return std::string(Unquoted(Line)); }
