#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "entries/entries.h"

namespace {

// Reads and checks round R of the open file; false at the first pick that is not one
// of the two teams of its game.
bool ImportPixRound(PoolState& P, TextReader& File, const std::string& Name, int R) {
  Console& C = *P.Con;
  P.Picks[0] = P.Results[0];
  for (int I = 1; I <= GamesInRound(R); ++I) {
    P.Answer = "I/O error processing " + Name;
    try {
      if (!File.AtEnd()) P.Answer = std::string(File.ReadLine(LineMax));
    } catch (const RuntimeError&) {
      // an unreadable line keeps the error text and is judged like any pick
    }
    const std::string& First = P.Picks[R - 1][2 * I - 1];
    const std::string& Second = P.Picks[R - 1][2 * I];
    C.MoveCursor(1, 3);
    C.ClearToLineEnd();
    C.WriteLine("  In round " + Num(R) + " game " + Num(I) + ",");
    C.ClearToLineEnd();
    C.WriteLine("  " + P.PlayerName + " has " + First + " playing " + Second);
    C.ClearToLineEnd();
    C.WriteLine("  with the winner being " + P.Answer);
    if (P.Answer == First || P.Answer == Second) {
      P.Picks[R][I] = P.Answer;
      if (P.Debug) HitAnyKey(*P.Con);
    } else {
      C.ClearToLineEnd();
      C.WriteLine("  This makes no sense to me - rejecting " + P.PlayerName);
      return false;
    }
  }
  return true;
}

}  // namespace

void ImportPixFiles(PoolState& P) {
  Console& C = *P.Con;
  C.ClearScreen();
  C.WriteLine("  Scanning for PIX files in the current directory...");
  C.WriteLine();
  std::vector<std::string> Left;
  for (const std::string& Name : ListPixFiles()) {
    ThrowIfStopRequested();
    if (!ImportPixFile(P, Name)) Left.push_back(Name);
  }
  // Each file's screen clears the last one's, so the files left behind are named at the end.
  if (Left.empty()) return;
  std::vector<std::string> Words = SplitWords("Not imported (left in this directory):");
  for (std::size_t I = 0; I < Left.size(); ++I) Words.push_back(Left[I] + (I + 1 < Left.size() ? "," : ""));
  C.WriteLine();
  for (const std::string& Line : WrapWords(Words, 78, "  ")) C.WriteLine(Line);
}

bool ImportPixFile(PoolState& P, const std::string& Name) {
  Console& C = *P.Con;
  C.ClearScreen();
  bool Accepted = true;
  C.WriteLine("  Processing PIX file " + Name);
  TextReader Pix;
  if (Pix.Open(Name) != 0) {
    C.WriteLine("  Skipping PIX file " + Name + " - could not open for read");
    HitAnyKey(*P.Con);
    return false;
  }
  try {
    P.PlayerName = std::string(Pix.ReadLine(LineMax));
  } catch (const RuntimeError&) {
    Accepted = false;
  }
  for (P.EntryRound = 1; P.EntryRound <= 6 && Accepted; ++P.EntryRound)
    Accepted = ImportPixRound(P, Pix, Name, P.EntryRound);

  TextWriter Picks;
  bool PicksOpen = false;
  std::string Claim;
  if (Accepted) {
    PicksOpen = OpenPicksFileForAppend(P, Picks);
    if (PicksOpen) {
      // Claimed first, so that the file can never be imported twice whenever the run stops.
      Claim = ClaimPixFile(Name, Picks.Length());
      try {
        WriteEntryBlock(P, Picks);
      } catch (...) {
        ReleasePixClaim(Claim, Name);
        throw;
      }
      C.WriteLine("  Player " + P.PlayerName + " added to picks file.");
    } else {
      C.WriteLine("Could not create a new picks file");
      P.Running = false;
    }
  } else {
    C.WriteLine("  Skipping PIX file " + Name + " - it is screwed up");
  }
  Pix.Close();
  if (Accepted && PicksOpen && DeleteFile(Claim.empty() ? Name : Claim) != 0) {
    C.WriteLine("WARNING: Unable to delete " + Name + ".");
    C.WriteLine("         Since it has been added to the database,");
    C.WriteLine("         you should remove it from this directory.");
  }
  if (PicksOpen) Picks.Close();
  return Accepted && PicksOpen;
}
