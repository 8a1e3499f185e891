/*
 * Builds and recognises the names of the pool's files.
 */
#include "core/pool_files.h"

std::string RoundFileName(int RoundNumber) {
  return RoundNumber == 0 ? FieldFileName : "ROUND" + std::to_string(RoundNumber) + ".DAT";
}

bool IsPixFileName(const std::string& Name) {
  // A shorter name would make the start position below wrap around.
  if (Name.size() < 4) return false;
  std::string Tail = Name.substr(Name.size() - 4);
  // Only ASCII letters change: 'p' (112) less 32 is 'P' (80).
  for (char& C : Tail)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return Tail == ".PIX";
}

std::vector<std::string> PoolFileNames() {
  std::vector<std::string> Names;
  for (int R = 0; R <= 6; ++R) Names.push_back(RoundFileName(R));
  Names.insert(Names.end(), {WeightsFileName, PicksFileName, SynonymsFileName});
  return Names;
}
