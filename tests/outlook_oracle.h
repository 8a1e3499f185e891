// A brute force over every outcome of a small pool: what tambrix-outlook must find, worked
// out the slow and obvious way so that it can be trusted without reading the engine.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace oracle {

struct Entry {
  std::string Line;                   // the whole name line, bytes as in the picks file
  std::string Name;                   // cut to 32, then one quote stripped from each end
  std::vector<std::string> Picks;     // 63, round 1 game 1 first; each cut to 19, quotes stripped
  std::optional<std::int64_t> Guess;  // the last bracketed whole number of the name line
};

struct Pool {
  // Round 0 is the field, round r the winners of round r; rounds not played stay empty.
  std::array<std::vector<std::string>, 7> Results;
  int ResultsThrough = -1;
  std::array<std::int64_t, 7> Weights{};  // index 1..6
  std::vector<Entry> Entries;
};

// Reads the pool in Dir by the program's loading rules; throws std::runtime_error when a
// file is missing, short or inconsistent, or an entry is cut short.
Pool LoadPool(const std::string& Dir);

struct Options {
  std::vector<std::string> Assume;        // each one more win of that team
  std::map<std::string, double> Ratings;  // used when UseRatings; unlisted teams 1500
  bool UseRatings = false;
  std::optional<std::int64_t> FinalTotal;
};

struct EntryFacts {
  std::int64_t Points = 0;  // the recorded rounds only
  int Rank = 0;             // 1 + the entries with more points
  std::int64_t MaxPossible = 0;
  std::string Status;  // alive, tie-only or out
  double Wins = 0, Ties = 0, Share = 0;
  double ShareSquared = 0;  // the mean of the square of the share: the spread of a sample
  int BestFinish = 0, WorstFinish = 0;
};

struct GameFacts {
  int Round = 0, Game = 0;  // game from 1
  std::string First, Second;
  bool NextRound = false;  // in the round after the last one recorded
  std::vector<double> IfFirst, IfSecond;
};

struct Facts {
  int Round = 0;
  int GamesLeft = 0;
  std::uint64_t Outcomes = 0;
  std::vector<EntryFacts> Entries;
  // Every open game whose two teams are settled without an open game.
  std::vector<GameFacts> Games;
};

// Every outcome of the open games, each weighed by its probability under the ratings (or
// all alike). Throws std::runtime_error for more than 24 open games or a bad --assume.
Facts Enumerate(const Pool& P, const Options& O);

// The recorded points of every entry and their ranks, with no outcome enumerated.
std::vector<EntryFacts> CurrentStandings(const Pool& P);

// Each entry's highest total over all outcomes, found by walking the bracket tree (the best
// total below each game for each team that can win it) rather than by enumerating: it
// works with all 63 games open and serves as a second opinion on small pools.
std::vector<std::int64_t> MaxPossibleByTree(const Pool& P, const Options& O);

// Every entry's total when the unplayed games end as Winners says: Winners[r][i] is the
// winner of game i + 1 of round r, for each round after the last recorded one.
std::vector<std::int64_t> ScoreOutcome(const Pool& P, const std::array<std::vector<std::string>, 7>& Winners);

// The winner of every game that --assume decides, by (round, index of the game from 0).
std::map<std::pair<int, int>, std::string> AssumedWinners(const Pool& P, const Options& O);

// The cut to Max bytes and the quote stripping of the loaders.
std::string CutAndStrip(const std::string& Line, std::size_t Max);

}  // namespace oracle
