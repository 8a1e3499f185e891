// The pause, the yes/no question, the match-up screen and the messages about data files
// that the options share. They need the console alone.
#pragma once

#include <string>
#include <string_view>

class Console;

void HitAnyKey(Console& C);
// Asks Question and keeps the reply in Answer: true when it begins with Y or y.
bool AskYesNo(Console& C, std::string& Answer, std::string_view Question);

// The text ChooseWinner returns for the Escape key.
inline const std::string EscapeMarker(1, '\x1b');

std::string ChooseWinner(Console& C, std::string_view PlayerName, int RoundNumber, int Game,
                         const std::string& FirstTeam, const std::string& SecondTeam,
                         bool EscapeAllowed);

// "  Unable to open file NAME due to error CODE"
std::string OpenFailureLine(const std::string& Name, int Code);
// The three lines for a data file that cannot be created or opened.
void WriteOpenFailure(Console& C, const std::string& Name, int Code);
// "  This indicates a fatal error in your NAME file", under what was wrong with it.
std::string FatalFileLine(const std::string& Name);
