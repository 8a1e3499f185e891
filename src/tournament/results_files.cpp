/*
 * Reads the field and round files into P.Results, round 0 first, because each later round is
 * checked against the one before it. A file that does not open is taken as a round not yet
 * entered. Short or contradictory data clears P.Running, which stops all further loading.
 */
#include "console/console.h"
#include "core/text_file.h"
#include "tournament/tournament.h"

void LoadAllResults(PoolState& P) {
  for (int R = 0; R <= 6; ++R)
    if (P.Running) LoadRoundResults(P, R);
}

void LoadRoundResults(PoolState& P, int R) {
  Console& C = *P.Con;
  const std::string& Name = P.RoundFileNames[R];
  if (P.Debug)
    C.WriteLine("  Looking for results file " + Name + " for the results of the " +
                Num(GamesInRound(R)) + " games in round " + Num(R));
  TextReader File;
  if (File.Open(Name) != 0) {
    if (P.Debug) C.WriteLine("  Results for round " + Num(R) + " have not been entered yet");
    return;
  }
  // Later rounds overwrite this, so it ends as the highest round whose file opened.
  P.ResultsThrough = R;
  if (P.Debug) C.WriteLine("  Results for round " + Num(R) + " already entered");
  for (int I = 1; I <= GamesInRound(R) && P.Running; ++I) {
    if (File.AtEnd()) {
      C.Bell();
      C.WriteLine("  Unexpected end of file in results file for round" + Num(R) + "!");
      P.Running = false;
      break;
    }
    std::string Winner = StripQuotes(File.ReadLine(TeamNameMax));
    // The field has no earlier round to check against; in round 2, game 5 must be won by slot 9 or
    // 10 of round 1.
    if (R > 0 && Winner != P.Results[R - 1][2 * I - 1] && Winner != P.Results[R - 1][2 * I]) {
      C.WriteLine();
      C.Bell();
      C.WriteLine("  The results file for round " + Num(R) + " contains inconsistent data!");
      C.WriteLine("  In the game between " + P.Results[R - 1][2 * I - 1] + " and " +
                  P.Results[R - 1][2 * I] + ",");
      C.WriteLine("  the results file indicates the winner is " + Winner + ".");
      C.WriteLine();
      P.Running = false;
    }
    P.Results[R][I] = Winner;
  }
}
