/*
 * Carries a run from start-up to its exit code. RunProgram prepares the console and the pool
 * state, reads the parameters, tidies the directory and loads the results, then repeats the menu
 * until Running is cleared. The options share one PoolState, whose ResultsThrough decides which of
 * them the menu shows and accepts. Exceptions thrown on the way end the loop and become an exit
 * code and error text.
 */
#include "core/program.h"

#include <chrono>

#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "entries/entries.h"
#include "reports/reports.h"
#include "tournament/tournament.h"

// An answer to a yes/no question is kept in the pool state's Answer as it was typed.
static_assert(TypedLineMax <= LineMax, "a typed line fits a line of the pool's files");

void SetScreenColours(PoolState& P) {
  P.Con->SetTextColour(15);
  P.Con->SetBackgroundColour(4);
  P.Con->ClearScreen();
}

void ParseCommandLine(PoolState& P, const std::vector<std::string>& Parameters) {
  P.Debug = false;
  for (const std::string& Parameter : Parameters) {
    // Searching backwards from position 0 can match only at the very start, so /debug and /DEBUGX
    // both count.
    if (UpperCase(Cut(Parameter, LineMax)).rfind("/DEBUG", 0) == 0) {
      P.Debug = true;
    } else {
      P.Con->WriteLine("  Invalid parameter: \"" + Parameter + "\"");
      // The scan goes on, so each bad parameter gets its own line.
      P.Running = false;
    }
  }
  if (P.Debug) P.Con->WriteLine("  Debug is TRUE");
}

namespace {

void WriteMenu(PoolState& P) {
  Console& C = *P.Con;
  const int RT = P.ResultsThrough;
  C.WriteLine();
  C.WriteLine(std::string("  TAMBRIX for DOS - version ") + ProgramVersion);
  C.WriteLine("  Betting pool manager for the 64-team tournament");
  C.WriteLine();
  if (RT > 0) C.WriteLine("  Results are in through round " + Num(RT));
  C.WriteLine();
  C.WriteLine("  Choose an option or hit escape key to exit:");
  C.WriteLine();
  if (RT >= 0) {
    C.WriteLine("  POOL MANAGEMENT:                   REPORTS:");
    C.WriteLine();
    C.WriteLine("  W) Modify weights                  G) Report Game Results");
    C.WriteLine("  I) Add a player interactively      P) Report Pool Results");
    C.WriteLine("  F) Add players from PIX files      A) Report All Picks");
    C.WriteLine("         in current directory");
  } else {
    C.WriteLine("  S) Set up the field of teams");
  }
  // With results through round 2 this offers round 3; after round 6 nothing is left to enter.
  if (RT >= 0 && RT < 6) C.WriteLine("  R) Enter the results for round " + Num(RT + 1));
  C.WriteLine();
  if (RT >= 0) {
    C.WriteLine("  PLAYER OPTIONS:");
    C.WriteLine();
    C.WriteLine("  C) Create a .PIX file of your picks");
    C.WriteLine();
  }
}

}  // namespace

void MainMenu(PoolState& P) {
  Console& C = *P.Con;
  // The screen is cleared next, so the pause leaves time to read the earlier lines.
  if (P.Debug) HitAnyKey(*P.Con);
  C.ClearScreen();
  WriteMenu(P);
  int Key = UpCaseLetter(C.ReadKeyCode());
  if (Key == 27) {
    P.Running = false;
    P.EndedByEscape = true;
    return;
  }
  // These conditions mirror WriteMenu, so the letter of an option that is not shown ends in the
  // invalid message. Change both together.
  const int RT = P.ResultsThrough;
  if (RT >= 0 && Key == 'W') ModifyWeights(P);
  else if (RT >= 0 && Key == 'I') AddPlayersInteractively(P);
  else if (RT >= 0 && Key == 'F') ImportPixFiles(P);
  else if (RT >= 0 && Key == 'C') CreatePixFile(P);
  else if (RT >= 0 && Key == 'G') ReportGameResults(P);
  else if (RT >= 0 && Key == 'P') ReportPoolResults(P);
  else if (RT >= 0 && Key == 'A') ReportAllPicks(P);
  else if (RT >= 0 && RT <= 5 && Key == 'R') EnterRoundResults(P);
  else if (RT < 0 && Key == 'S') SetUpField(P);
  else C.Write("  Invalid option selected - choose an option or ESC to exit");
  // An option may itself clear Running, and then there is no pause.
  if (P.Running) HitAnyKey(*P.Con);
}

namespace {

// What a run that was killed may have left: temporary files, and a ".PIX" file claimed
// for import whose entry may or may not be in the picks file.
void TidyPoolDirectory(const PoolState& P) {
  // The files that are replaced whole: the field, the rounds and the weights.
  std::vector<std::string> Replaced(P.RoundFileNames.begin(), P.RoundFileNames.end());
  Replaced.push_back(WeightsFileName);
  RemoveLeftoverReplacements(Replaced);
  FinishInterruptedImports();
}

}  // namespace

RunOutcome RunProgram(Console& C, const std::vector<std::string>& Parameters,
                      const std::string& ProgramPath, PoolState* Inspect) {
  PoolState Own;
  // A caller that passes Inspect can look at the state after the run; otherwise it ends with this
  // call.
  PoolState& P = Inspect ? *Inspect : Own;
  P.Con = &C;
  RunOutcome Outcome;
  try {
    SetScreenColours(P);
    P.Running = true;
    ParseCommandLine(P, Parameters);
    if (P.Debug) C.WriteLine("  Executing " + ProgramPath);
    P.Random.seed(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    // This fills RoundFileNames, which TidyPoolDirectory reads, so it has to come first. It leaves
    // Running alone, so a rejected parameter still counts below.
    InitialisePoolState(P);
    if (P.Running) TidyPoolDirectory(P);
    LoadAllResults(P);
    while (P.Running) MainMenu(P);
    // A run that stops without Escape at the menu, as after an invalid parameter, hands over its
    // last screen. The text must be taken before ClearScreen below wipes it.
    if (!P.EndedByEscape) Outcome.ErrorText = ScreenText(C.S, BlankRows::Left);
  } catch (const BreakKey&) {
    // The break key and the signals end the run as Escape does: nothing to tell.
  } catch (const InputEnded&) {
    Outcome.ErrorText = ScreenText(C.S, BlankRows::Left) + "tambrix: the input ended while a key was awaited\n";
    Outcome.ExitCode = 3;
  } catch (const RuntimeError& Error) {
    Outcome.ErrorText =
        ScreenText(C.S, BlankRows::Left) + "Runtime error " + Num(Error.Code) + ": " + Error.what() + "\n";
    Outcome.ExitCode = 2;
  }
  // The handled exceptions also arrive here, so the report is let go and the console restored
  // however the loop ended.
  P.ReportFile.reset();
  C.ClearScreen();
  C.RestoreStartupMode();
  return Outcome;
}
