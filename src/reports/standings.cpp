#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "entries/entries.h"
#include "reports/reports.h"
#include "tournament/tournament.h"

namespace {

// The winner and the weight of each of the 63 games, in picks-file order. Each winner is
// also kept zero-padded to 32 bytes with a mask of its length, so that a pick line can be
// compared with it in two vector compares and no branch.
struct ScoringTable {
  struct Game {
    alignas(16) char Text[32];
    std::uint32_t Mask;    // one bit per character of the winner
    std::uint32_t Length;  // TeamNameMax + 1 when no pick can match
    std::int32_t Weight;
    const std::string* Winner;
  };
  Game Games[63];
  explicit ScoringTable(const PoolState& P) {
    int K = 0;
    for (int R = 1; R <= 6; ++R)
      for (int I = 1; I <= GamesInRound(R); ++I, ++K) {
        Game& G = Games[K];
        const std::string& W = P.Results[R][I];
        std::memset(G.Text, 0, sizeof G.Text);
        G.Length = static_cast<std::uint32_t>(std::min(W.size(), TeamNameMax + 1));
        std::memcpy(G.Text, W.data(), std::min(W.size(), TeamNameMax));
        G.Mask = (std::uint32_t{1} << std::min<std::uint32_t>(G.Length, TeamNameMax)) - 1;
        // A round not yet played has empty winners, which an empty pick must not match.
        const bool Played = R <= P.ResultsThrough;
        G.Weight = Played ? P.Weights[R] : 0;
        if (!Played) G.Length = TeamNameMax + 1;
        G.Winner = &W;
      }
  }
};

// Whether a pick line names the winner: its first TeamNameMax characters, less one
// enclosing quote at either end, are the winner's text. Line must allow ReadAhead bytes.
inline bool PickWins(std::string_view Line, const ScoringTable::Game& G) {
  const char* S = Line.data();
  const std::size_t N = std::min(Line.size(), TeamNameMax);
#if defined(__SSE2__)
  if (__builtin_expect((S[0] != '"') & (S[N - (N > 0)] != '"'), 1)) {
    const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S));
    const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 16));
    const std::uint32_t Same =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Low, _mm_load_si128(reinterpret_cast<const __m128i*>(G.Text))))) |
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(High, _mm_load_si128(reinterpret_cast<const __m128i*>(G.Text + 16))))) << 16;
    return ((Same & G.Mask) == G.Mask) & (N == G.Length);
  }
#endif
  return Unquoted(Line.substr(0, TeamNameMax)) == *G.Winner;
}

// Entries are read this many at a time.
constexpr std::size_t EntriesPerBatch = 16;

// Counts the entry whose name line is NameLine and gives its name.
std::string_view StartEntry(PoolState& P, std::string_view NameLine) {
  ++P.PlayerCount;
  const std::string_view Name = Unquoted(NameLine.substr(0, StandingNameMax));
  if (P.Debug) P.Con->WriteLine("  Processing entries for " + std::string(Name));
  return Name;
}

// Scores one entry of 64 lines and adds it to the standings.
void ScoreEntry(PoolState& P, const std::string_view* Lines, const ScoringTable& Table) {
  const std::string_view Name = StartEntry(P, Lines[0]);
  std::int32_t Points = 0;
  for (int K = 0; K < 63; ++K) Points += Table.Games[K].Weight & -static_cast<std::int32_t>(PickWins(Lines[K + 1], Table.Games[K]));
  if (P.Debug) P.Con->WriteLine("  Player number " + Num(P.PlayerCount) + ": " + std::string(Name));
  P.Standings.Add(Name, Points);
}

}  // namespace

void ReportPoolResults(PoolState& P) {
  P.Con->ClearScreen();
  LoadStandings(P);
  if (P.Running) {
    OpenReport(P);
    ReportStandings(P);
  }
  CloseReport(P);
}

void LoadStandings(PoolState& P) {
  Console& C = *P.Con;
  LoadWeights(P);
  if (!P.Running) return;
  TextReader Picks;
  if (Picks.Open(PicksFileName) != 0) {
    WritePicksFileMissing(C);
    P.Running = false;
    return;
  }
  P.PlayerCount = 0;
  P.Standings.Clear();
  const ScoringTable Table(P);
  std::string_view Lines[64 * EntriesPerBatch];
  for (;;) {
    const std::size_t Got = Picks.ReadLines(Lines, 64 * EntriesPerBatch, LineMax);
    std::size_t First = 0;
    for (; First + 64 <= Got; First += 64) ScoreEntry(P, Lines + First, Table);
    if (First < Got) {
      // The file ended inside this entry.
      StartEntry(P, Lines[First]);
      WriteEntryCutShort(C, Lines[First]);
      P.Running = false;
      break;
    }
    if (Got < 64 * EntriesPerBatch) break;
  }
  P.Standings.Sort();
}

void WritePicksFileMissing(Console& C) {
  C.WriteLine("  Not able to open file containing picks.");
  C.WriteLine("  You must enter at least one entry before using this option.");
}

void WriteEntryCutShort(Console& C, std::string_view NameLine) {
  C.WriteLine("  Did not find enough picks for player " + std::string(Unquoted(NameLine.substr(0, StandingNameMax))));
  C.WriteLine(std::string("  This indicates a fatal error in your ") + PicksFileName + " file");
}

void ReportStandings(PoolState& P) {
  if (P.PlayerCount == 0) return;
  ReportLine(P, "  There are " + Num(P.PlayerCount) + " total players.");
  ReportLine(P, "");
  const std::string Round = "After round " + Num(P.ResultsThrough) + " with ";
  const StandingsList& List = P.Standings;
  std::int32_t Previous = 0;
  std::string Line;
  std::size_t Lead = 0;  // the length of the line before the name, the same for equal points
  for (std::size_t Rank = 0; Rank < List.Size(); ++Rank) {
    // The records are visited out of file order; ask for one well ahead of its turn.
    List.Prefetch(Rank + 16);
    const StandingRecord& Record = List.Ranked(Rank);
    if (Record.Points != Previous) ReportLine(P, "");
    if (Rank == 0 || Record.Points != Previous) {
      Line.assign(Round).append(Num(Record.Points)).append(" points:  ");
      Lead = Line.size();
    }
    Line.resize(Lead);
    ReportLine(P, Line.append(Record.NameText()));
    Previous = Record.Points;
  }
  P.Standings.Clear();
}
