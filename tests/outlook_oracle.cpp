// The brute force: no pruning, no shortcuts, every outcome scored from the names.
#include "outlook_oracle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/text_file.h"

namespace oracle {

namespace {

// Round 0 is the field with 64 slots; round 1 has 32 games and round 6 has 1.
int GamesIn(int Round) { return 64 >> Round; }

// Where the picks of a round start among an entry's 63 pick lines.
int PickOffset(int Round) {
  // Round 1 starts at 0, round 2 at 32, round 3 at 48 and round 6 at 62, the last pick.
  int Offset = 0;
  for (int R = 1; R < Round; ++R) Offset += GamesIn(R);
  return Offset;
}

// Game counts from 0 within its round, and the entry must hold its full 63 picks.
const std::string& PickOf(const Entry& E, int Round, int Game) {
  return E.Picks[static_cast<std::size_t>(PickOffset(Round) + Game)];
}

// The last number in brackets wins: "Ann [12] [151]" gives 151. Brackets holding anything but
// digits, such as "[]" or "[ 151]", are passed over, and a line without a number gives nullopt.
std::optional<std::int64_t> LastBracketedNumber(const std::string& Line) {
  std::optional<std::int64_t> Found;
  for (std::size_t I = 0; I < Line.size(); ++I) {
    if (Line[I] != '[') continue;
    std::size_t J = I + 1;
    while (J < Line.size() && Line[J] >= '0' && Line[J] <= '9') ++J;
    // At most 18 digits are accepted, so stoll cannot overflow. After a failed match the scan goes
    // on at the next character, so "[[5]" still gives 5.
    if (J == I + 1 || J >= Line.size() || Line[J] != ']' || J - I - 1 > 18) continue;
    Found = std::stoll(Line.substr(I + 1, J - I - 1));
  }
  return Found;
}

std::string ReadString(TextReader& Reader, std::size_t Max) { return std::string(Reader.ReadLine(Max)); }

// The game (round, index from 0) each --assume decides, and the leaf of the bracket (a slot
// of the last recorded round) of the team that wins it.
using GameKey = std::pair<int, int>;
// Naming a team again means one more win for it, so a win in a later round needs the earlier ones
// in the list too. That keeps the decided games consistent with each other. Throws when a name
// cannot be placed.
std::map<GameKey, int> ResolveAssumptions(const Pool& P, const Options& O) {
  const int R = P.ResultsThrough;
  const std::vector<std::string>& Leaves = P.Results[static_cast<std::size_t>(R)];
  std::map<GameKey, int> Decided;
  std::map<std::string, int> WinsSoFar;
  for (const std::string& Team : O.Assume) {
    std::vector<int> Found;
    for (std::size_t J = 0; J < Leaves.size(); ++J)
      if (Leaves[J] == Team) Found.push_back(static_cast<int>(J));
    // Zero means the team is unknown or already out, and more than one that the name is ambiguous.
    if (Found.size() != 1) throw std::runtime_error("assumed team not alive exactly once: " + Team);
    int Wins = ++WinsSoFar[Team];
    int Round = R + Wins;
    if (Round > 6) throw std::runtime_error("assumed team has no game left: " + Team);
    // Halving the leaf once per win gives the game. With results through round 2, leaf 5 wins game
    // 2 of round 3 (5 >> 1) and then game 1 of round 4 (5 >> 2).
    GameKey Key{Round, Found[0] >> Wins};
    // The same team moves up a round each time, so a repeated key means another team was already
    // given this game.
    if (Decided.count(Key)) throw std::runtime_error("assumed team already out: " + Team);
    Decided[Key] = Found[0];
  }
  return Decided;
}

// A team without a rating counts as 1500.
double Rating(const Options& O, const std::string& Team) {
  auto It = O.Ratings.find(Team);
  return It == O.Ratings.end() ? 1500.0 : It->second;
}

// A pick scores when it names the winner of the same game, and earns the weight of its round.
// Rounds after the last recorded one are left out.
std::int64_t RecordedPoints(const Pool& P, const Entry& E) {
  std::int64_t Points = 0;
  for (int R = 1; R <= P.ResultsThrough; ++R)
    for (int I = 0; I < GamesIn(R); ++I)
      if (PickOf(E, R, I) == P.Results[static_cast<std::size_t>(R)][static_cast<std::size_t>(I)])
        Points += P.Weights[static_cast<std::size_t>(R)];
  return Points;
}

// 1 + the number of totals strictly above each one.
std::vector<int> Ranks(const std::vector<std::int64_t>& Totals) {
  std::vector<std::int64_t> Sorted(Totals);
  std::sort(Sorted.begin(), Sorted.end());
  std::vector<int> Out;
  // Totals 10, 7, 10 give ranks 1, 3, 1: ties share the better rank and the next one is skipped.
  for (std::int64_t T : Totals)
    Out.push_back(1 + static_cast<int>(Sorted.end() - std::upper_bound(Sorted.begin(), Sorted.end(), T)));
  return Out;
}

}  // namespace

// The cut comes before the quotes are stripped, so an opening quote uses up one of the Max
// characters and a closing quote beyond the cut is lost with the rest. With Max 5, "ABCDE" in
// quotes gives ABCD. The second empty check matters for a line that is a single quote.
std::string CutAndStrip(const std::string& Line, std::size_t Max) {
  std::string S = Line.substr(0, Max);
  if (!S.empty() && S.front() == '"') S.erase(0, 1);
  if (!S.empty() && S.back() == '"') S.pop_back();
  return S;
}

// Reads the results first, then the weights, then the entries, and throws at the first file that
// is required but missing, short or inconsistent.
Pool LoadPool(const std::string& Dir) {
  Pool P;
  // Rounds not yet played get their full number of empty slots as well, because Enumerate copies
  // these vectors and fills them by index.
  for (int R = 0; R <= 6; ++R) P.Results[static_cast<std::size_t>(R)].assign(static_cast<std::size_t>(GamesIn(R)), "");
  for (int R = 0; R <= 6; ++R) {
    TextReader Reader;
    // A missing file does not end the loop. A named winner in a round after a gap is then compared
    // with empty slots and rejected.
    if (Reader.Open(Dir + "/" + (R == 0 ? std::string("FIELD.DAT") : "ROUND" + std::to_string(R) + ".DAT")) != 0)
      continue;
    P.ResultsThrough = R;
    auto& Slots = P.Results[static_cast<std::size_t>(R)];
    for (int I = 0; I < GamesIn(R); ++I) {
      if (Reader.AtEnd()) throw std::runtime_error("short results file of round " + std::to_string(R));
      std::string Winner = CutAndStrip(ReadString(Reader, 19), 19);
      if (R > 0) {
        const auto& Before = P.Results[static_cast<std::size_t>(R - 1)];
        if (Winner != Before[static_cast<std::size_t>(2 * I)] && Winner != Before[static_cast<std::size_t>(2 * I + 1)])
          throw std::runtime_error("inconsistent results file of round " + std::to_string(R));
      }
      Slots[static_cast<std::size_t>(I)] = Winner;
    }
  }
  if (P.ResultsThrough < 0) throw std::runtime_error("no field");

  TextReader Weights;
  if (Weights.Open(Dir + "/WEIGHTS.DAT") != 0) throw std::runtime_error("no weights");
  for (int R = 1; R <= 6; ++R) {
    auto Token = Weights.ReadBlankDelimitedToken();
    // A missing token and one that is no whole number both end up as nullopt and stop the load.
    auto Value = Token ? ParseWholeNumber(*Token) : std::nullopt;
    if (!Value) throw std::runtime_error("bad weights");
    P.Weights[static_cast<std::size_t>(R)] = *Value;
  }

  TextReader Picks;
  if (Picks.Open(Dir + "/TAMBRIX.DAT") != 0) throw std::runtime_error("no picks file");
  while (!Picks.AtEnd()) {
    Entry E;
    // The whole line is kept because the guess is searched for in all of it, while the name is cut
    // to 32 characters.
    E.Line = ReadString(Picks, std::size_t{1} << 20);
    E.Name = CutAndStrip(E.Line, 32);
    E.Guess = LastBracketedNumber(E.Line);
    for (int I = 0; I < 63; ++I) {
      // An entry is one header line and 63 picks; a file ending within the picks is an error, not
      // a shorter entry.
      if (Picks.AtEnd()) throw std::runtime_error("entry cut short: " + E.Name);
      E.Picks.push_back(CutAndStrip(ReadString(Picks, 19), 19));
    }
    P.Entries.push_back(std::move(E));
  }
  return P;
}

std::vector<EntryFacts> CurrentStandings(const Pool& P) {
  std::vector<EntryFacts> Out(P.Entries.size());
  std::vector<std::int64_t> Points;
  for (const Entry& E : P.Entries) Points.push_back(RecordedPoints(P, E));
  std::vector<int> Rank = Ranks(Points);
  for (std::size_t E = 0; E < Out.size(); ++E) {
    Out[E].Points = Points[E];
    Out[E].Rank = Rank[E];
  }
  return Out;
}

// Plays out each combination of winners of the open games, adds up weighted sums for each entry,
// and turns them into averages at the end. Assumed games are fixed and do not multiply the
// outcomes. Throws when more than 24 games are open.
Facts Enumerate(const Pool& P, const Options& O) {
  const int R = P.ResultsThrough;
  const std::size_t N = P.Entries.size();
  const std::map<GameKey, int> Assumed = ResolveAssumptions(P, O);
  const std::vector<std::string>& Leaves = P.Results[static_cast<std::size_t>(R)];

  // The order, by round and then by game, gives each open game its bit in the outcome number. The
  // loop that plays the games must go through them in the same order.
  std::vector<GameKey> Open;
  for (int Round = R + 1; Round <= 6; ++Round)
    for (int I = 0; I < GamesIn(Round); ++I)
      if (!Assumed.count({Round, I})) Open.push_back({Round, I});
  // 24 open games already mean 16,777,216 outcomes, each scored for all entries.
  if (Open.size() > 24) throw std::runtime_error("too many open games to enumerate");

  Facts F;
  F.Round = R;
  F.GamesLeft = static_cast<int>(Open.size());
  F.Outcomes = std::uint64_t{1} << Open.size();
  F.Entries = CurrentStandings(P);

  // Open games whose two teams do not hang on another open game.
  auto Settled = [&](int Round, int I) { return Round <= R || Assumed.count({Round, I}) > 0; };
  std::vector<std::size_t> KnownBit;  // the bit of each such game in an outcome
  for (std::size_t B = 0; B < Open.size(); ++B) {
    auto [Round, I] = Open[B];
    // Both games feeding this one must be recorded or assumed, or its two teams would differ from
    // outcome to outcome.
    if (!Settled(Round - 1, 2 * I) || !Settled(Round - 1, 2 * I + 1)) continue;
    auto TeamOf = [&](int Slot) {
      // Recorded rounds hold the name directly. For an assumed game the name comes from the
      // winner's leaf.
      return Round - 1 <= R ? P.Results[static_cast<std::size_t>(Round - 1)][static_cast<std::size_t>(Slot)]
                            : Leaves[static_cast<std::size_t>(Assumed.at({Round - 1, Slot}))];
    };
    GameFacts G;
    G.Round = Round;
    // Numbered from 1 in the facts, though the code counts games from 0.
    G.Game = I + 1;
    G.First = TeamOf(2 * I);
    G.Second = TeamOf(2 * I + 1);
    G.NextRound = Round == R + 1;
    G.IfFirst.assign(N, 0.0);
    G.IfSecond.assign(N, 0.0);
    F.Games.push_back(G);
    KnownBit.push_back(B);
  }
  std::vector<std::array<double, 2>> SideWeight(F.Games.size(), {0.0, 0.0});

  std::vector<bool> EverAlone(N, false), EverFirst(N, false);
  // Starting values lie beyond any real rank, so the first outcome replaces them.
  std::vector<int> Best(N, std::numeric_limits<int>::max()), Worst(N, 0);
  std::vector<std::int64_t> Max(N, std::numeric_limits<std::int64_t>::min());
  std::vector<std::int64_t> Totals(N);
  std::vector<double> Share(N);
  double TotalWeight = 0;
  // A working copy: recorded rounds stay as they are, and later rounds are overwritten in each
  // outcome.
  std::array<std::vector<std::string>, 7> Slots = P.Results;

  for (std::uint64_t Outcome = 0; Outcome < F.Outcomes; ++Outcome) {
    // Play the open games round by round: bit B of the outcome picks the side of Open[B].
    double Weight = 1.0;
    std::size_t Bit = 0;
    for (int Round = R + 1; Round <= 6; ++Round)
      for (int I = 0; I < GamesIn(Round); ++I) {
        auto& Before = Slots[static_cast<std::size_t>(Round - 1)];
        std::string& Winner = Slots[static_cast<std::size_t>(Round)][static_cast<std::size_t>(I)];
        // An assumed game takes its winner from the table and continues before Bit is advanced,
        // since it has no bit of its own.
        auto It = Assumed.find({Round, I});
        if (It != Assumed.end()) {
          Winner = Leaves[static_cast<std::size_t>(It->second)];
          continue;
        }
        const std::string& First = Before[static_cast<std::size_t>(2 * I)];
        const std::string& Second = Before[static_cast<std::size_t>(2 * I + 1)];
        // Outcome 5 is binary 101: the first and third open games go to the second team, the
        // second to the first team.
        bool SecondWins = (Outcome >> Bit++) & 1;
        Winner = SecondWins ? Second : First;
        if (O.UseRatings) {
          // The usual Elo formula: equal ratings give 0.5, and a first team 400 points ahead gives
          // 1 / 1.1, about 0.91. Without ratings each outcome weighs 1, so the averages become
          // plain shares of the outcome count.
          double FirstWins = 1.0 / (1.0 + std::pow(10.0, (Rating(O, Second) - Rating(O, First)) / 400.0));
          Weight *= SecondWins ? 1.0 - FirstWins : FirstWins;
        }
      }
    TotalWeight += Weight;

    for (std::size_t E = 0; E < N; ++E) {
      // Recorded points are the base, and the loop adds the unplayed rounds only, so nothing is
      // counted twice.
      Totals[E] = F.Entries[E].Points;
      for (int Round = R + 1; Round <= 6; ++Round)
        for (int I = 0; I < GamesIn(Round); ++I)
          if (PickOf(P.Entries[E], Round, I) == Slots[static_cast<std::size_t>(Round)][static_cast<std::size_t>(I)])
            Totals[E] += P.Weights[static_cast<std::size_t>(Round)];
    }
    std::int64_t Top = *std::max_element(Totals.begin(), Totals.end());
    std::vector<std::size_t> First;
    for (std::size_t E = 0; E < N; ++E)
      if (Totals[E] == Top) First.push_back(E);
    if (O.FinalTotal) {
      // Equal points at the top: the guess closest to the final's total takes the split,
      // and an entry with no guess loses it.
      std::optional<std::int64_t> Closest;
      for (std::size_t E : First)
        if (const auto& G = P.Entries[E].Guess) {
          std::int64_t D = std::llabs(*G - *O.FinalTotal);
          if (!Closest || D < *Closest) Closest = D;
        }
      // If nobody at the top made a guess, the tie stands. Otherwise all guesses at the smallest
      // distance stay: with a total of 150, guesses 149 and 151 still share, while 147 drops out.
      if (Closest) {
        std::vector<std::size_t> Kept;
        for (std::size_t E : First)
          if (P.Entries[E].Guess && std::llabs(*P.Entries[E].Guess - *O.FinalTotal) == *Closest) Kept.push_back(E);
        First = Kept;
      }
    }
    std::fill(Share.begin(), Share.end(), 0.0);
    for (std::size_t E : First) Share[E] = 1.0 / static_cast<double>(First.size());

    // Ranks come from points alone. An entry that loses the tiebreak keeps rank 1 here although
    // its share is 0.
    std::vector<int> Rank = Ranks(Totals);
    for (std::size_t E = 0; E < N; ++E) {
      EntryFacts& X = F.Entries[E];
      Max[E] = std::max(Max[E], Totals[E]);
      Best[E] = std::min(Best[E], Rank[E]);
      Worst[E] = std::max(Worst[E], Rank[E]);
      if (Share[E] == 0) continue;
      EverFirst[E] = true;
      // Judged after the tiebreak, so an entry that wins a tie by its guess counts as a sole
      // winner. Ties takes the full weight of the outcome, while Share takes just the entry's part
      // of it.
      if (First.size() == 1) {
        EverAlone[E] = true;
        X.Wins += Weight;
      } else {
        X.Ties += Weight;
      }
      X.Share += Weight * Share[E];
      // The squares are averaged, not the average squared: winning alone in half the weight and
      // nothing otherwise gives 0.5 here, not 0.25.
      X.ShareSquared += Weight * Share[E] * Share[E];
    }
    for (std::size_t G = 0; G < F.Games.size(); ++G) {
      // KnownBit leads from the listed game back to its bit, as the list leaves out open games
      // whose teams are not yet known.
      bool SecondWon = (Outcome >> KnownBit[G]) & 1;
      SideWeight[G][SecondWon] += Weight;
      auto& Side = SecondWon ? F.Games[G].IfSecond : F.Games[G].IfFirst;
      for (std::size_t E = 0; E < N; ++E) Side[E] += Weight * Share[E];
    }
  }

  for (std::size_t E = 0; E < N; ++E) {
    EntryFacts& X = F.Entries[E];
    X.MaxPossible = Max[E];
    // "alive" needs at least one outcome with sole first place, "tie-only" has shared first places
    // at best, and "out" has none.
    X.Status = EverAlone[E] ? "alive" : EverFirst[E] ? "tie-only" : "out";
    X.Wins /= TotalWeight;
    X.Ties /= TotalWeight;
    X.Share /= TotalWeight;
    X.ShareSquared /= TotalWeight;
    X.BestFinish = Best[E];
    X.WorstFinish = Worst[E];
  }
  for (std::size_t G = 0; G < F.Games.size(); ++G)
    for (std::size_t E = 0; E < N; ++E) {
      // Divided by the weight of the outcomes where that side won, not by the total, which makes
      // it the average share given that result.
      F.Games[G].IfFirst[E] /= SideWeight[G][0];
      F.Games[G].IfSecond[E] /= SideWeight[G][1];
    }
  return F;
}

// Finds each entry's highest possible total by working up the bracket instead of playing the
// outcomes. For each game it keeps the best sum for each leaf that could win it, so the work grows
// with the bracket and not with 2 to the number of open games.
std::vector<std::int64_t> MaxPossibleByTree(const Pool& P, const Options& O) {
  const int R = P.ResultsThrough;
  const std::map<GameKey, int> Assumed = ResolveAssumptions(P, O);
  const std::vector<std::string>& Leaves = P.Results[static_cast<std::size_t>(R)];
  constexpr std::int64_t Impossible = std::numeric_limits<std::int64_t>::min();
  std::vector<std::int64_t> Out;
  for (const Entry& E : P.Entries) {
    std::int64_t Points = RecordedPoints(P, E);
    if (R == 6) {
      Out.push_back(Points);
      continue;
    }
    // Below[i][k]: the most the games under game i of the current round can give when the
    // k-th leaf under it wins game i (Impossible when an assumption forbids it).
    std::vector<std::vector<std::int64_t>> Below(Leaves.size(), std::vector<std::int64_t>{0});
    for (int Round = R + 1; Round <= 6; ++Round) {
      std::vector<std::vector<std::int64_t>> Next;
      for (int I = 0; I < GamesIn(Round); ++I) {
        const auto& Left = Below[static_cast<std::size_t>(2 * I)];
        const auto& Right = Below[static_cast<std::size_t>(2 * I + 1)];
        // Once a side loses this game, it no longer matters who came out of it, so its best sum
        // can be used whatever team wins on the other side.
        std::int64_t BestLeft = *std::max_element(Left.begin(), Left.end());
        std::int64_t BestRight = *std::max_element(Right.begin(), Right.end());
        const std::size_t Span = Left.size() + Right.size();
        auto It = Assumed.find({Round, I});
        std::vector<std::int64_t> Here;
        for (std::size_t K = 0; K < Span; ++K) {
          bool InLeft = K < Left.size();
          std::int64_t Under = InLeft ? Left[K] : Right[K - Left.size()];
          // Each game of the round covers Span leaves: in game 1 with Span 4, K = 2 is leaf 6.
          std::size_t Leaf = static_cast<std::size_t>(I) * Span + K;
          // Tested before the sum below, because adding to the smallest 64-bit value could
          // overflow or hide the mark.
          if (Under == Impossible || (It != Assumed.end() && static_cast<std::size_t>(It->second) != Leaf)) {
            Here.push_back(Impossible);
            continue;
          }
          std::int64_t Gain = PickOf(E, Round, I) == Leaves[Leaf] ? P.Weights[static_cast<std::size_t>(Round)] : 0;
          // The winner's own path, the best of the losing side, and this round's weight if the
          // entry picked this winner.
          Here.push_back(Under + (InLeft ? BestRight : BestLeft) + Gain);
        }
        Next.push_back(std::move(Here));
      }
      Below = std::move(Next);
    }
    // Below now holds one game, the final; its best leaf gives the most that can still be gained.
    Out.push_back(Points + *std::max_element(Below[0].begin(), Below[0].end()));
  }
  return Out;
}

// Replaces each leaf with its team's name; the keys stay round and game, with games counted from
// 0.
std::map<std::pair<int, int>, std::string> AssumedWinners(const Pool& P, const Options& O) {
  std::map<std::pair<int, int>, std::string> Out;
  for (const auto& [Game, Leaf] : ResolveAssumptions(P, O))
    Out[Game] = P.Results[static_cast<std::size_t>(P.ResultsThrough)][static_cast<std::size_t>(Leaf)];
  return Out;
}

// Scores one finished bracket for each entry. Winners is read just for the rounds after the last
// recorded one, so earlier rounds may be empty; a later round with too few games makes at() throw.
std::vector<std::int64_t> ScoreOutcome(const Pool& P, const std::array<std::vector<std::string>, 7>& Winners) {
  std::vector<std::int64_t> Out;
  for (const Entry& E : P.Entries) {
    std::int64_t Total = RecordedPoints(P, E);
    for (int Round = P.ResultsThrough + 1; Round <= 6; ++Round)
      for (int I = 0; I < GamesIn(Round); ++I)
        if (PickOf(E, Round, I) == Winners[static_cast<std::size_t>(Round)].at(static_cast<std::size_t>(I)))
          Total += P.Weights[static_cast<std::size_t>(Round)];
    Out.push_back(Total);
  }
  return Out;
}

}  // namespace oracle
