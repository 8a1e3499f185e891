// The entry page: one self-contained HTML file, mailed or posted by the pool manager, on
// which a player picks a whole bracket and downloads the ".PIX" file that option F imports.
#pragma once

#include <string>

#include "core/pool_state.h"

// The page for a field (slots 1..64 as loaded from the field file, code page 437 bytes).
std::string EntryPageHtml(const Round& Field);

// "entry-page -o OutPath": loads the field of the pool in PoolDir (the current directory
// when empty) and writes its page to OutPath, relative to PoolDir. Messages go to standard
// error; the result is the exit code: 0, 1 for an output path that is refused or cannot be
// written, 2 for a field that cannot be loaded.
int RunEntryPage(const std::string& PoolDir, const std::string& OutPath);
