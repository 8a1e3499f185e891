#include "console/console.h"
#include "console/prompts.h"
#include "core/text_file.h"
#include "tournament/tournament.h"

namespace {

// Reads one weight from the keyboard: blank lines are passed over, anything typed after
// the number is ignored, and text that is no whole number in range is refused.
std::int16_t ReadTypedWeight(Console& C, const std::string& Prompt) {
  C.Write(Prompt);
  for (;;) {
    std::string Line = C.ReadTypedLine();
    std::size_t Start = 0;
    while (Start < Line.size() && static_cast<unsigned char>(Line[Start]) <= 32) ++Start;
    if (Start == Line.size()) continue;
    std::size_t End = Start;
    while (End < Line.size() && static_cast<unsigned char>(Line[End]) > 32) ++End;
    if (auto Value = ParseWholeNumber(std::string_view(Line).substr(Start, End - Start)))
      return *Value;
    C.WriteLine("  Please enter a whole number from -32768 to 32767.");
    C.Write(Prompt);
  }
}

}  // namespace

void ModifyWeights(PoolState& P) {
  Console& C = *P.Con;
  C.ClearScreen();
  // The old weights stay in force until all six new ones have been typed.
  FileReplacement File;
  int Code = File.Begin(WeightsFileName);
  if (Code != 0) {
    WriteOpenFailure(C, WeightsFileName, Code);
    P.Running = false;
    return;
  }
  C.WriteLine();
  C.WriteLine("  You may enter a multiplier for each round if you want to give more (or less)");
  C.WriteLine("  credit for correct picks in the later rounds. There are two weights that");
  C.WriteLine("  are commonly used: 1-2-3-4-5-6 and 1-1-1-1-1-1. Choose one of these or");
  C.WriteLine("  create your own. You can change the weights at any point to play \"what if\"");
  C.WriteLine("  games.");
  C.WriteLine();
  for (int I = 1; I <= 6; ++I) {
    P.Weights[I] = ReadTypedWeight(C, "  Enter an integer value for round " + Num(I) + ": ");
    File.Out().WriteLine(Num(P.Weights[I]));
  }
  File.Commit();
}

void LoadWeights(PoolState& P) {
  Console& C = *P.Con;
  TextReader File;
  if (File.Open(WeightsFileName) != 0) {
    C.Bell();
    C.WriteLine("  Unable to open the file containing round weights.");
    C.WriteLine("  You must go through the weights option before using this option.");
    P.Running = false;
    return;
  }
  for (int I = 1; I <= 6 && P.Running; ++I) {
    // A weight with only blanks left before the end of the file counts as missing.
    std::optional<std::string> Token = File.ReadBlankDelimitedToken();
    if (!Token) {
      C.WriteLine("  Did not find enough weights in the weights file.");
      C.WriteLine(FatalFileLine(WeightsFileName));
      P.Running = false;
      break;
    }
    std::optional<std::int16_t> Value = ParseWholeNumber(*Token);
    if (!Value) {
      C.WriteLine("  Round " + Num(I) + " in " + WeightsFileName +
                  " is not a whole number from -32768 to 32767.");
      C.WriteLine(FatalFileLine(WeightsFileName));
      P.Running = false;
      break;
    }
    P.Weights[I] = *Value;
  }
}
