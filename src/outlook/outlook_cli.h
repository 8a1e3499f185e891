// The tambrix-outlook command line: options, the subcommands and where they are dispatched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "outlook/outlook.h"

// Parses the command line (options may stand before or after the subcommand). Throws
// OutlookFailure on bad usage; sets Exit for --help and --version, which print at once.
OutlookOptions ParseOutlookOptions(int Argc, char** Argv, bool& Exit);

// One subcommand: reads what it needs and writes its output through WriteOutput.
using OutlookCommand = std::function<void(const OutlookOptions&)>;
struct OutlookCommandEntry {
  const char* Name;
  const char* Summary;
  OutlookCommand Run;
};
// Every subcommand, in the order --help lists them: the one place they are dispatched.
const std::vector<OutlookCommandEntry>& OutlookCommands();

// The whole run; returns the exit code.
int RunOutlook(int Argc, char** Argv);
