/*
 * Puts the shared questions and messages on the console and reads the keys that answer them. A key
 * code of 0 announces a second code, which has to be read as well, or it would pass for the next
 * key. Replies go back to the caller as plain values, which it must test itself.
 */
#include "console/prompts.h"

#include "base/text.h"
#include "console/console.h"

void HitAnyKey(Console& C) {
  C.WriteLine();
  C.WriteLine("  Hit any key to continue ...");
  C.WriteLine();
  // A key without a character sends two codes; the pause takes both.
  if (C.ReadKeyCode() == 0) C.ReadKeyCode();
}

bool AskYesNo(Console& C, std::string& Answer, std::string_view Question) {
  C.Write(Question);
  Answer = C.ReadTypedLine();  // never longer than a line of the pool's files
  // An empty reply counts as no.
  return !Answer.empty() && UpCaseLetter(static_cast<unsigned char>(Answer[0])) == 'Y';
}

std::string ChooseWinner(Console& C, std::string_view PlayerName, int RoundNumber, int Game,
                         const std::string& FirstTeam, const std::string& SecondTeam,
                         bool EscapeAllowed) {
  C.ClearScreen();
  C.MoveCursor(24, 5);
  std::string_view Shown = PlayerName.substr(0, 32);
  if (!Shown.empty()) C.WriteLine("Player: " + std::string(Shown));
  C.MoveCursor(24, 7);
  C.WriteLine("Round: " + Num(RoundNumber) + "     Game: " + Num(Game));
  C.MoveCursor(16, 12);
  C.Write(FirstTeam);
  C.MoveCursor(40, 12);
  C.WriteLine(SecondTeam);
  C.MoveCursor(6, 18);
  C.WriteLine("Choose the first team by hitting either the \"1\" or \",\" key.");
  C.MoveCursor(6, 19);
  C.WriteLine("Choose the second team by hitting either the \"2\" or \".\" key.");
  C.MoveCursor(6, 20);
  if (EscapeAllowed) {
    // Game 3 of round 2 offers game 1 of round 2, and game 1 of round 2 offers game 1 of round 1.
    // Game 1 of round 1 shows no hint, yet Escape is still accepted below.
    if (Game > 1)
      C.WriteLine("Hit escape to return to game 1 of round " + Num(RoundNumber) + ".");
    else if (RoundNumber > 1)
      C.WriteLine("Hit escape to return to game 1 of round " + Num(RoundNumber - 1) + ".");
  }
  for (;;) {
    int Code = UpCaseLetter(C.ReadKeyCode());
    if (Code == 0) {
      C.ReadKeyCode();  // a key without a character never chooses
      continue;
    }
    if (Code == '1' || Code == ',') return FirstTeam;
    if (Code == '2' || Code == '.') return SecondTeam;
    // The marker comes back in place of a team name, so callers compare with it first. When Escape
    // is not allowed, the key is ignored and the wait goes on.
    if (Code == 27 && EscapeAllowed) return EscapeMarker;
  }
}

std::string OpenFailureLine(const std::string& Name, int Code) {
  return "  Unable to open file " + Name + " due to error " + Num(Code);
}

void WriteOpenFailure(Console& C, const std::string& Name, int Code) {
  C.WriteLine();
  C.WriteLine(OpenFailureLine(Name, Code));
  C.WriteLine();
}

std::string FatalFileLine(const std::string& Name) { return "  This indicates a fatal error in your " + Name + " file"; }
