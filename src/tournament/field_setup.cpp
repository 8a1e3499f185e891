/*
 * Fills round 0 of P.Results with 64 typed team names and writes them, one to a line, as the field
 * file. The replacement file is begun first, then four regions of 16 are typed and confirmed one
 * at a time, and only after the fourth are the names written and committed. Slot order fixes the
 * later pairings, since each round plays neighbouring slots of the one before.
 */
#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "tournament/tournament.h"

namespace {

void WriteIntroduction(Console& C) {
  C.ClearScreen();
  C.WriteLine();
  C.WriteLine("  You will now enter the names of the " + Num(64) + " teams in this year's");
  C.WriteLine("  tournament. This will create the file FIELD.DAT in the current directory.");
  C.WriteLine("  After each region of teams, you will be asked to verify that the");
  C.WriteLine("  pairings are correct, so that you can correct it before moving on.");
  C.WriteLine();
  // The semi-final rule comes from the slots: regions 1 and 2 yield winners 1 and 2 of round 4,
  // which meet in game 1 of round 5.
  C.WriteLine("  The order in which you enter the teams is critical. Follow the order as");
  C.WriteLine("  listed in the pairings chart. After entering the first region, make");
  C.WriteLine("  sure that the second region you enter plays the first region in the");
  C.WriteLine("  semi-finals. Other than observing that, you can enter regions in any");
  C.WriteLine("  order.");
  C.WriteLine();
  C.WriteLine("  If you discover that you have entered the field incorrectly before adding the");
  C.WriteLine("  the first player or entered the results for round 1, then you can just");
  C.WriteLine("  delete FIELD.DAT and set up the field again. However, once you have either");
  C.WriteLine("  added a player or entered results, do not modify FIELD.DAT. If you need to");
  C.WriteLine("  correct an error, you are up the creek and will have to delete");
  C.WriteLine("  FIELD.DAT, TAMBRIX.DAT, and ROUND*.DAT and start all over.");
}

}  // namespace

void SetUpField(PoolState& P) {
  Console& C = *P.Con;
  // The field file is checked before the first name is asked, so 64 typed names are never
  // lost to a file that cannot be written; it replaces FIELD.DAT after the last region.
  FileReplacement Field;
  int Code = Field.Begin(P.RoundFileNames[0]);
  if (Code != 0) {
    C.ClearScreen();
    WriteOpenFailure(C, P.RoundFileNames[0], Code);
    P.Running = false;
    P.ResultsThrough = 0;
    return;
  }
  WriteIntroduction(C);
  HitAnyKey(*P.Con);
  int SetupRegionCounter = 1;
  while (SetupRegionCounter <= 4) {
    const std::string Region = Num(SetupRegionCounter);
    // Slots count from 1 across all regions: region 3 gives First = 32 and so slots 33 to 48.
    const int First = 16 * (SetupRegionCounter - 1);
    C.ClearScreen();
    C.WriteLine("  For region " + Region + ":");
    for (int SetupTeamCounter = 1; SetupTeamCounter <= 16; ++SetupTeamCounter) {
      const std::string Team = Num(SetupTeamCounter);
      if (SetupTeamCounter % 2 == 1) {
        C.WriteLine();
        C.Write("  For region " + Region + ", team #" + Team + ": ");
      } else {
        // An even team's opponent is the name just typed, one slot back.
        C.Write("  For region " + Region + ", team #" + Team + " (plays " +
                P.Results[0][First + SetupTeamCounter - 1] + "): ");
      }
      std::string& Slot = P.Results[0][First + SetupTeamCounter];
      Slot = Cut(C.ReadTypedLine(), TeamNameMax);
      if (P.Debug) {
        C.WriteLine("  SetupRegionCounter is " + Region);
        C.WriteLine("  SetupTeamCounter is " + Team);
        C.WriteLine("  Team set up is " + Slot);
      }
    }
    C.ClearScreen();
    C.WriteLine("  For region " + Region + ":");
    C.WriteLine();
    for (int T = 1; T <= 16; ++T) C.WriteLine("  " + P.Results[0][First + T]);
    C.WriteLine();
    C.WriteLine("  Hit escape to redo this region, or any other key to continue");
    int Key = C.ReadKeyCode();
    // Key stays 0, which is not escape; the second code is read only so that it cannot answer the
    // next prompt.
    if (Key == 0) C.ReadKeyCode();  // the whole key press accepts the region
    P.Answer = std::string(1, static_cast<char>(UpCaseLetter(Key)));
    // Escape (27) leaves the counter alone, so the same 16 slots are typed over.
    if (Key != 27) ++SetupRegionCounter;
  }

  for (int Slot = 1; Slot <= 64; ++Slot) Field.Out().WriteLine(P.Results[0][Slot]);
  Field.Commit();
  // Only round 0 is in place now, so EnterRoundResults goes on with round 1.
  P.ResultsThrough = 0;
}
