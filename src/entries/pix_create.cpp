/*
 * Takes a player's name and picks at the console and writes them as a PIX file named after the
 * player. CreatePixFile cuts the typed name to LineMax, refuses one without letters, opens the
 * file, and only then collects the picks. P.PlayerName must be set before MakePixFileName runs,
 * because the file name is built from it.
 */
#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "entries/entries.h"

namespace {

// Spaces, digits and brackets are skipped and the loop stops at eight letters, so "Dorvel Quansby
// [151]" gives DORVELQU. Without letters the result is empty.
std::string NameLetters(const std::string& Name) {
  std::string Letters;
  for (char Ch : Name) {
    if (Letters.size() == 8) break;
    if ((Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z'))
      Letters.push_back(static_cast<char>(UpCaseLetter(Ch)));
  }
  return Letters;
}

}  // namespace

// The browser entry page shows these same three lines, so a change here alters both.
const char* const PixNameInstructions[3] = {
    "Enter your name (first and last) followed by",
    "your tiebreaker guess (total points in final game)",
    "in brackets. For example \"Dorvel Quansby [151]\".",
};

std::string MakePixFileName(PoolState& P) {
  std::string Name = NameLetters(P.PlayerName) + ".PIX";
  P.Con->WriteLine("  Creating PIX file " + Name);
  HitAnyKey(*P.Con);
  return Name;
}

void CreatePixFile(PoolState& P) {
  Console& C = *P.Con;
  C.ClearScreen();
  for (const char* Line : PixNameInstructions) C.WriteLine(std::string("  ") + Line);
  C.MoveCursor(1, 5);
  C.Write("  ");
  P.PlayerName = Cut(C.ReadTypedLine(), LineMax);
  C.WriteLine();
  // A name without a letter would make the hidden file ".PIX".
  if (NameLetters(P.PlayerName).empty()) {
    C.WriteLine("  Your name must contain at least one letter.");
    return;
  }
  std::string FileName = MakePixFileName(P);
  C.WriteLine();
  TextWriter Pix;
  int Code = Pix.Create(FileName);
  if (Code != 0) {
    WriteOpenFailure(C, FileName, Code);
    return;
  }
  C.WriteLine();
  EnterAllPicks(P);
  C.ClearScreen();
  C.MoveCursor(1, 2);
  if (AskYesNo(*P.Con, P.Answer, "  Are you satisfied with all responses for " + P.PlayerName + "? ")) {
    WriteEntryBlock(P, Pix);
    C.WriteLine("  Player " + P.PlayerName + " created picks file " + FileName);
  } else {
    C.WriteLine("  Player " + P.PlayerName + " aborted creation of PIX file.");
  }
  Pix.Close();
}
