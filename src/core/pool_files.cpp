#include "core/pool_files.h"

std::string RoundFileName(int RoundNumber) {
  return RoundNumber == 0 ? FieldFileName : "ROUND" + std::to_string(RoundNumber) + ".DAT";
}

std::vector<std::string> PoolFileNames() {
  std::vector<std::string> Names;
  for (int R = 0; R <= 6; ++R) Names.push_back(RoundFileName(R));
  Names.insert(Names.end(), {WeightsFileName, PicksFileName, SynonymsFileName});
  return Names;
}
