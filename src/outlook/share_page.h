// The page to share with the players: one self-contained HTML file (inline CSS and SVG,
// no script, nothing fetched) with the standings, the official bracket, every player's
// bracket with each pick marked, and a chart of the chances.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pool_state.h"
#include "outlook/outlook.h"

using ShareStatus = EntryStatus;  // one status for the engine, the page and the table

// "alive", "tie-only", "out" or "unknown", as the JSON output writes them.
inline const char* ShareStatusText(ShareStatus Status) { return StatusName(Status); }

// A 95% interval of a sampled fraction.
struct ShareRange {
  double Low = 0;
  double High = 0;
};

// What the chances of one entry came to; fractions from 0 to 1.
struct ShareChances {
  double Wins = 0;   // alone first
  double Ties = 0;   // first, shared
  double Share = 0;  // expected part of the first place
  std::uint64_t BestFinish = 0;
  std::uint64_t WorstFinish = 0;
  // Only when the chances were sampled.
  std::optional<ShareRange> WinsInterval;
  std::optional<ShareRange> ShareInterval;
};

// One entry of the standings.
struct ShareEntry {
  std::uint64_t Index = 0;  // position in the picks file, from 1
  std::string Name;         // the whole name line, code page 437 bytes as read
  std::int64_t Points = 0;
  std::uint64_t Rank = 0;   // 1 + the number of entries with more points
  std::int64_t MaxPossible = 0;
  ShareStatus Status = ShareStatus::Unknown;
  std::optional<ShareChances> Chances;
  // Empty, or the 63 pick lines as read from the picks file (code page 437 bytes), round 1
  // game 1 first and the champion last. Each is compared as the standings compare it.
  std::vector<std::string> Picks;
};

// How the chances were found.
struct ShareMethod {
  enum class Kind { None, Exact, Sample };
  Kind Type = Kind::None;
  std::uint64_t Count = 0;  // outcomes (exact) or samples
  std::uint64_t Seed = 0;   // samples only
};

// Above this many entries the players' brackets are left out unless asked for.
constexpr std::size_t ShareBracketsLimit = 10000;

struct SharePage {
  std::string Title;        // UTF-8
  int Round = 0;            // the last round whose results are recorded, 0 to 6
  std::time_t MadeAt = 0;   // shown in UTC
  std::array<std::int64_t, 6> Weights{};  // points of a correct pick, rounds 1..6
  int GamesLeft = 0;
  // The official bracket: round 0 the field of 64 (four regions of 16), round r the
  // winners of its games; a game not yet played holds the empty name. Code page 437 bytes.
  Bracket Official;
  std::vector<ShareEntry> Entries;  // in standings order
  ShareMethod Method;
  // The players' brackets are not written (the page says why); their picks may be empty.
  bool BracketsLeftOut = false;
  // What-if wins taken as played (code page 437 team names, one per win): max possible,
  // status and chances count them, points and ranks do not.
  std::vector<std::string> Assumed;
  // The outcomes were weighed by team ratings rather than counted alike.
  bool Rated = false;
};

// Whether a page of this many entries leaves out the players' brackets.
inline bool ShareLeavesOutBrackets(std::size_t Entries, bool Asked) {
  return Entries > ShareBracketsLimit && !Asked;
}

// How a pick stands against the official bracket.
enum class PickMark { Correct, Wrong, Possible };

// Which names can still stand in each slot, for marking picks.
class PickMarker {
 public:
  explicit PickMarker(const Bracket& Official, int Round);
  // The mark of a pick line (as read) for game Game of round RoundNumber.
  PickMark Mark(int RoundNumber, int Game, std::string_view PickLine) const;
  // The same, with the place of the pick among the slot's names (-1 when wrong).
  PickMark Mark(int RoundNumber, int Game, std::string_view PickLine, int& Place) const;
  // The names that count for a slot: its winner once played, else those still able to get there.
  const std::vector<std::string_view>& Names(int RoundNumber, int Game) const { return Possible[RoundNumber][Game]; }
  bool IsPlayed(int RoundNumber, int Game) const { return Played[RoundNumber][Game]; }

 private:
  // Per round and slot: the one winner of a played game, or every name still able to get there.
  std::array<std::array<std::vector<std::string_view>, 65>, 7> Possible;
  std::array<std::array<bool, 65>, 7> Played{};
};

// Hands the page on as it is made, in pieces of about a mebibyte, so that a large pool
// never waits on one string: to a stream, or to any writer (a FileReplacement's, so that
// no half-written page is ever left).
using ShareSink = std::function<void(std::string_view Piece)>;
// A sink that writes to a stream.
ShareSink StreamSink(std::ostream& Out);
void WriteSharePage(const SharePage& Page, const ShareSink& Sink);
void WriteSharePage(const SharePage& Page, std::ostream& Out);
std::string SharePageHtml(const SharePage& Page);

// Appends Bytes (code page 437) as UTF-8, escaped for HTML text, attributes and SVG.
void AppendHtmlCp437(std::string& Out, std::string_view Bytes);
