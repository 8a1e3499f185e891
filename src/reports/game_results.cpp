/*
 * Prints each round's games as winner, verb and loser, the verb drawn at random from words that
 * ReportRound reloads first; a report must already be open, because ReportLine writes through
 * P.ReportFile.
 */
#include "core/text_file.h"
#include "reports/reports.h"

void ReportGameResults(PoolState& P) {
  OpenReport(P);
  for (int R = 1; R <= P.ResultsThrough; ++R) ReportRound(P, R);
  CloseReport(P);
}

void ReportRound(PoolState& P, int R) {
  LoadSynonyms(P);
  ReportLine(P, "");
  ReportLine(P, "  In round " + Num(R) + " ...");
  ReportLine(P, "");
  for (int I = 1; I <= GamesInRound(R); ++I) {
    const std::string& Winner = P.Results[R][I];
    const std::string& Loser =
        Winner == P.Results[R - 1][2 * I - 1] ? P.Results[R - 1][2 * I] : P.Results[R - 1][2 * I - 1];
    ReportLine(P, "  " + Winner + " " + DefeatedWord(P) + " " + Loser);
  }
}

void LoadSynonyms(PoolState& P) {
  P.SynonymCount = 0;
  P.Synonyms.clear();
  TextReader File;
  if (File.Open(SynonymsFileName) != 0) return;
  while (!File.AtEnd() && P.SynonymCount < 256) {
    ++P.SynonymCount;
    P.Synonyms.emplace_back(File.ReadLine(SynonymMax));
  }
}

std::string DefeatedWord(PoolState& P) {
  if (P.SynonymCount == 0) return "defeated";
  // Every synonym loaded can be drawn, the last one included.
  std::uniform_int_distribution<int> Draw(0, P.SynonymCount - 1);
  return P.Synonyms[static_cast<std::size_t>(Draw(P.Random))];
}
