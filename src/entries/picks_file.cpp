/*
 * Adds entries typed at the console to the picks file. The file is opened before the first name is
 * asked for and stays open from player to player. Each confirmed entry goes out as one synced
 * block, so a later failure does not lose it.
 */
#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "entries/entries.h"

std::string EntryBlockText(const PoolState& P) {
  std::string Block;
  Block.reserve(64 * 24);
  Block.append(P.PlayerName).append("\r\n");
  // The rounds give 32 + 16 + 8 + 4 + 2 + 1 = 63 picks, 64 lines with the name.
  for (int R = 1; R <= 6; ++R)
    for (int G = 1; G <= GamesInRound(R); ++G) Block.append(P.Picks[R][G]).append("\r\n");
  return Block;
}

void WriteEntryBlock(const PoolState& P, TextWriter& File) {
  File.AppendDurably(EntryBlockText(P));
}

bool OpenPicksFileForAppend(PoolState& P, TextWriter& File) {
  // A missing file and an unreadable one both come back as nonzero and lead to the question below.
  if (File.OpenAppend(PicksFileName) == 0) return true;
  Console& C = *P.Con;
  C.WriteLine(std::string("  ") + "The picks file - " + PicksFileName + " - could not be opened.");
  if (!AskYesNo(*P.Con, P.Answer, "  Should I try creating a new one? ")) return false;
  // Only a picks file that does not exist is made anew: one that exists but could not be
  // opened (no read permission, say) is never emptied.
  return File.CreateNew(PicksFileName) == 0;
}

void AddPlayersInteractively(PoolState& P) {
  Console& C = *P.Con;
  TextWriter Picks;
  if (!OpenPicksFileForAppend(P, Picks)) return;
  for (;;) {
    C.ClearScreen();
    C.MoveCursor(1, 2);
    C.Write("  Enter the player's name or just hit return to exit: ");
    P.PlayerName = Cut(C.ReadTypedLine(), LineMax);
    if (P.PlayerName.empty()) break;
    EnterAllPicks(P);
    C.ClearScreen();
    C.MoveCursor(1, 2);
    // Nothing of the entry has reached the file yet, so a refusal needs no undoing.
    if (AskYesNo(*P.Con, P.Answer, "  Are you satisfied with all responses for " + P.PlayerName + "? ")) {
      WriteEntryBlock(P, Picks);
      C.WriteLine("  Player " + P.PlayerName + " added to picks file.");
    } else {
      C.WriteLine("  Player " + P.PlayerName + " NOT added to picks file.");
    }
    if (!AskYesNo(*P.Con, P.Answer, "  Want to add another player? ")) break;
  }
  Picks.Close();
}
