// The one pool state shared by every option for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class Console;
class ReportSink;

constexpr std::size_t TeamNameMax = 19;
constexpr std::size_t SynonymMax = 24;
constexpr std::size_t StandingNameMax = 32;
constexpr std::size_t LineMax = 255;

// Keeps the first Max characters of a text.
inline std::string Cut(std::string_view Text, std::size_t Max) {
  return std::string(Text.substr(0, Max));
}

// Seven rounds (0 = the field) of slots 1..64; index 0 of each round is unused.
using Round = std::array<std::string, 65>;
using Bracket = std::array<Round, 7>;

struct StandingRecord {
  char Name[StandingNameMax];
  std::uint8_t NameLength;
  std::int32_t Points;
  std::string_view NameText() const { return std::string_view(Name, NameLength); }
};

// The scored entries of the standings, in chunks so that a million of them never move.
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
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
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
// The same without a copy: a view into Line.
inline std::string_view Unquoted(std::string_view Line) {
  if (!Line.empty() && Line.front() == '"') Line.remove_prefix(1);
  if (!Line.empty() && Line.back() == '"') Line.remove_suffix(1);
  return Line;
}

// Decimal text of a number, no padding.
inline std::string Num(long long Value) { return std::to_string(Value); }
