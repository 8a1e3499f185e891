#include "core/pool_state.h"

void InitialisePoolState(PoolState& P) {
  P.ReportOpen = false;
  P.ResultsThrough = -1;
  P.Standings.clear();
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

std::string StripQuotes(std::string_view Line) {
  if (!Line.empty() && Line.front() == '"') Line.remove_prefix(1);
  if (!Line.empty() && Line.back() == '"') Line.remove_suffix(1);
  return std::string(Line);
}
