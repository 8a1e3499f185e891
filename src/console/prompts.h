// The pause, the yes/no question and the match-up screen that the options share.
#pragma once

#include <string>
#include <string_view>

#include "core/pool_state.h"

void HitAnyKey(PoolState& P);
bool AskYesNo(PoolState& P, std::string_view Question);

// The text ChooseWinner returns for the Escape key.
inline const std::string EscapeMarker(1, '\x1b');

std::string ChooseWinner(Console& C, std::string_view PlayerName, int RoundNumber, int Game,
                         const std::string& FirstTeam, const std::string& SecondTeam,
                         bool EscapeAllowed);

// The three lines for a data file that cannot be created or opened.
void WriteOpenFailure(Console& C, const std::string& Name, int Code);
