#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "tournament/tournament.h"

void EnterRoundResults(PoolState& P) {
  Console& C = *P.Con;
  C.ClearScreen();
  const int R = P.ResultsThrough + 1;
  C.WriteLine();
  // The winners go to a temporary file that becomes the round file only after the last
  // game, so a round stopped half-way is simply not entered.
  FileReplacement RoundFile;
  int Code = RoundFile.Begin(P.RoundFileNames[R]);
  if (Code != 0) {
    WriteOpenFailure(C, P.RoundFileNames[R], Code);
    P.Running = false;
    return;
  }
  for (int G = 1; G <= GamesInRound(R); ++G)
    RoundFile.Out().WriteLine(ChooseWinner(C, "", R, G, P.Results[R - 1][2 * G - 1],
                                           P.Results[R - 1][2 * G], false));
  RoundFile.Commit();
  LoadAllResults(P);
}
