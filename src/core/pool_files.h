// The files that hold a pool, all in the pool's directory: their one home, used by their
// readers and writers and by the guard that keeps reports off them.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* FieldFileName = "FIELD.DAT";
inline constexpr const char* PicksFileName = "TAMBRIX.DAT";
inline constexpr const char* WeightsFileName = "WEIGHTS.DAT";
inline constexpr const char* SynonymsFileName = "SYNONYMS.DAT";

// The results of a round: FIELD.DAT for round 0, ROUND1.DAT to ROUND6.DAT after it.
std::string RoundFileName(int RoundNumber);

// A player's ".PIX" file: a name that ends in ".PIX" in any letter case.
bool IsPixFileName(const std::string& Name);

// Every file of the pool but the ".PIX" files: the field, the six rounds, the weights, the
// picks and the synonyms.
std::vector<std::string> PoolFileNames();
