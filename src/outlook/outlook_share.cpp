/*
 * Copies computed standings, chances and recorded results into the plain structures a share page
 * is drawn from. ShareEntries makes the rows in standings order, and OutlookSharePage puts them
 * beside the pool's figures and the bracket. Picks come last, because the row count helps decide
 * whether the picks file is read again. Each row's Index ties it back to its place in that file.
 */
#include "outlook/outlook_share.h"

#include <cstdlib>
#include <cstring>
#include <numeric>

#include "core/pool_state.h"
#include "core/text_file.h"
#include "entries/entries.h"
#include "outlook/outlook_output.h"

namespace {

// The 63 pick lines of every entry, in file order. The pool was read a moment ago with
// the same reader; a file that changed since in its number of entries is a fault.
void ReadPicks(std::vector<std::vector<std::string>>& Picks) {
  TextReader In;
  if (int Code = In.Open(PicksFileName)) throw RuntimeError(Code);
  // A batch is 16 whole entries (1024 lines), so no entry straddles two reads.
  constexpr std::size_t Batch = 16;
  std::string_view Lines[64 * Batch];
  std::size_t Entry = 0;
  for (;;) {
    const std::size_t Got = In.ReadLines(Lines, 64 * Batch, LineMax);
    for (std::size_t First = 0; First + 64 <= Got && Entry < Picks.size(); First += 64, ++Entry)
      Picks[Entry].assign(Lines + First + 1, Lines + First + 64);
    if (Got < 64 * Batch) break;
  }
  if (Entry != Picks.size())
    throw OutlookFailure{2, "tambrix-outlook: " + std::string(PicksFileName) + " changed while it was read\n"};
}

}  // namespace

std::vector<ShareEntry> ShareEntries(const OutlookResult& R) {
  std::vector<ShareEntry> Rows;
  Rows.reserve(R.Entries.size());
  const bool Sampled = R.Pool.Method == "sample";
  // X is a position in R.Entries, which the chance lookups need too; it is not the row's rank.
  for (std::uint32_t X : StandingsOrder(R)) {
    const OutlookEntry& E = R.Entries[X];
    ShareEntry S;
    S.Index = E.Index;
    S.Name = std::string(E.Name());
    S.Points = E.Points;
    S.Rank = E.Rank;
    S.MaxPossible = E.MaxPossible;
    S.Status = E.Status;
    if (R.HasChances) {
      const EntryChances C = ChancesOf(R, X);
      ShareChances Ch;
      Ch.Wins = C.Wins;
      Ch.Ties = C.Ties;
      Ch.Share = C.Share;
      Ch.BestFinish = C.BestFinish;
      Ch.WorstFinish = C.WorstFinish;
      // Intervals are set for sampled chances alone; exact ones carry no sampling error.
      if (Sampled) {
        const ChanceIntervals In = IntervalsOf(R, X);
        Ch.WinsInterval = ShareRange{In.Wins[0], In.Wins[1]};
        Ch.ShareInterval = ShareRange{In.Share[0], In.Share[1]};
      }
      S.Chances = Ch;
    }
    Rows.push_back(std::move(S));
  }
  return Rows;
}

SharePage OutlookSharePage(const Pool& P, const OutlookResult& R, const std::string& Title, std::time_t MadeAt,
                           bool Brackets) {
  SharePage Page;
  Page.Title = Title;
  Page.Round = P.T.ResultsThrough;
  Page.MadeAt = MadeAt;
  for (std::size_t I = 0; I < 6; ++I) Page.Weights[I] = R.Pool.Weights[I];
  Page.GamesLeft = R.Pool.GamesLeft;
  Page.Rated = R.Pool.Rated;
  // The bracket as recorded; what-if wins are named above the standings instead.
  for (int S = 0; S < 64; ++S) Page.Official[0][static_cast<std::size_t>(S + 1)] = P.T.Team[static_cast<std::size_t>(S)];
  for (int K = 0; K < GameCount; ++K) {
    const int Slot = P.T.Winner[static_cast<std::size_t>(K)];
    if (Slot == NoTeam) continue;
    const std::string& Team = P.T.Team[static_cast<std::size_t>(Slot)];
    // A team assumed to win two games is listed twice.
    if (P.T.Assumed[static_cast<std::size_t>(K)]) Page.Assumed.push_back(Team);
    else Page.Official[static_cast<std::size_t>(RoundOfGame(K))][static_cast<std::size_t>(GameInRound(K))] = Team;
  }
  if (R.Pool.Method == "exact") Page.Method = {ShareMethod::Kind::Exact, R.Pool.Outcomes, 0};
  else if (R.Pool.Method == "sample") Page.Method = {ShareMethod::Kind::Sample, R.Pool.Samples, R.Pool.Seed};
  Page.Entries = ShareEntries(R);
  Page.BracketsLeftOut = ShareLeavesOutBrackets(Page.Entries.size(), Brackets);
  if (!Page.BracketsLeftOut && !Page.Entries.empty()) {
    std::vector<std::vector<std::string>> Picks(R.Entries.size());
    ReadPicks(Picks);
    // Rows are in standings order but Picks is in file order: Index 3 takes Picks[2], whatever its
    // rank.
    for (ShareEntry& E : Page.Entries) E.Picks = std::move(Picks[E.Index - 1]);
  }
  return Page;
}

std::time_t PageTime() {
  const char* Fixed = std::getenv("SOURCE_DATE_EPOCH");
  // Anything but 1 to 12 digits falls back to the clock; the length cap keeps strtoll from
  // overflowing.
  if (Fixed && *Fixed && std::strspn(Fixed, "0123456789") == std::strlen(Fixed) && std::strlen(Fixed) <= 12)
    return static_cast<std::time_t>(std::strtoll(Fixed, nullptr, 10));
  return std::time(nullptr);
}
