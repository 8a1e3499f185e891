/*
 * Takes one player's picks at the console, round by round. The winners picked in one round are the
 * teams offered in the next, so stepping back a round means entering the later one again.
 */
#include "console/console.h"
#include "console/prompts.h"
#include "entries/entries.h"

bool EnterRoundPicks(PoolState& P, int R) {
  Console& C = *P.Con;
  P.Picks[0] = P.Results[0];
  const int Games = GamesInRound(R);
  for (;;) {
    int Game = 1;
    bool BackedOut = false;
    while (Game <= Games && !BackedOut) {
      std::string& Pick = P.Picks[R][Game];
      // Game 3 of round 2 pairs the round 1 picks of games 5 and 6.
      Pick = ChooseWinner(C, P.PlayerName, R, Game, P.Picks[R - 1][2 * Game - 1],
                          P.Picks[R - 1][2 * Game], true);
      if (Pick != EscapeMarker) ++Game;
      else if (Game == 1) BackedOut = true;
      else Game = 1;
    }
    C.ClearScreen();
    if (BackedOut) return false;
    C.MoveCursor(1, 2);
    C.WriteLine("    Round " + Num(R) + " picks for " + P.PlayerName);
    for (int G = 1; G <= Games; ++G) {
      if (G <= 16) C.MoveCursor(8, G + 4);
      else C.MoveCursor(42, G - 12);
      C.WriteLine(P.Picks[R][G]);
    }
    C.WriteLine();
    if (AskYesNo(*P.Con, P.Answer, "  Are you satisfied that these picks are entered correctly? ")) return true;
  }
}

void EnterAllPicks(PoolState& P) {
  P.EntryRound = 1;
  while (P.EntryRound <= 6) {
    // Escape at the first game of round 1 only starts that round again.
    if (EnterRoundPicks(P, P.EntryRound)) ++P.EntryRound;
    else if (P.EntryRound > 1) --P.EntryRound;
  }
}
