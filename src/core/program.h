// Start-up, the command line, the main menu and shutdown.
#pragma once

#include <string>
#include <vector>

#include "core/pool_state.h"

extern const char* const ProgramVersion;

// The usage for --help or -h, the version for --version, or "" when neither was asked for.
std::string InformationFor(const std::vector<std::string>& Parameters);

void SetScreenColours(PoolState& P);
void ParseCommandLine(PoolState& P, const std::vector<std::string>& Parameters);
void MainMenu(PoolState& P);

struct RunOutcome {
  int ExitCode = 0;
  // What to write to standard error once the terminal has been given back.
  std::string ErrorText;
};

// One whole run on the given console. The caller gives the terminal back, then writes
// ErrorText to standard error and exits with ExitCode.
RunOutcome RunProgram(Console& C, const std::vector<std::string>& Parameters,
                      const std::string& ProgramPath, PoolState* Inspect = nullptr);
