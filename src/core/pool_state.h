// The one pool state shared by every option for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "core/pool_files.h"
#include "core/standings_list.h"

class Console;
class ReportSink;

constexpr std::size_t TeamNameMax = 19;
constexpr std::size_t SynonymMax = 24;
constexpr std::size_t LineMax = 255;

// Seven rounds (0 = the field) of slots 1..64; index 0 of each round is unused.
using Round = std::array<std::string, 65>;
using Bracket = std::array<Round, 7>;

struct PoolState {
  Console* Con = nullptr;

  bool Running = true;
  bool Debug = false;
  int ResultsThrough = -1;
  Bracket Results;
  std::array<std::string, 7> RoundFileNames;
  std::uint32_t PlayerCount = 0;
  std::vector<std::string> Synonyms;  // entries 1..SynonymCount live at index 0..SynonymCount-1
  int SynonymCount = 0;
  std::array<std::int16_t, 7> Weights{};  // index 1..6
  bool ReportOpen = false;
  std::shared_ptr<ReportSink> ReportFile;
  std::mt19937 Random;
  Bracket Picks;
  int EntryRound = 0;
  std::string PlayerName;
  std::string Answer;
  StandingsList Standings;  // filled and emptied by the standings report
  bool EndedByEscape = false;
};

void InitialisePoolState(PoolState& P);
int GamesInRound(int RoundNumber);
std::string StripQuotes(std::string_view Line);
// The same without a copy is Unquoted (base/text.h).
