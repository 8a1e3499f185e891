// Report destinations and the three reports.
#pragma once

#include <string>
#include <string_view>

#include "core/pool_state.h"

// True when a report sent to Name would write one of the pool's own files (the field,
// round, weights, picks or synonyms file, core/pool_files.h) or any ".PIX" file, existing
// or not, judged by where the name leads rather than how it is written.
bool IsPoolFile(const std::string& Name);

// Asks where the report goes (the screen, a file, the print spooler or nowhere) and opens
// it; the report's text then goes out through ReportLine and ReportLines alone.
void OpenReport(PoolState& P);
void CloseReport(PoolState& P);
// One line; its CR LF is added.
void ReportLine(PoolState& P, std::string_view Text);
// Lines already ended by CR LF, many at a time.
void ReportLines(PoolState& P, std::string_view Lines);

void ReportGameResults(PoolState& P);
void ReportRound(PoolState& P, int RoundNumber);
void LoadSynonyms(PoolState& P);
std::string DefeatedWord(PoolState& P);

void ReportPoolResults(PoolState& P);
void LoadStandings(PoolState& P);
void ReportStandings(PoolState& P);
// The messages of a picks file that cannot be opened and of an entry cut short.
void WritePicksFileMissing(Console& C);
void WriteEntryCutShort(Console& C, std::string_view NameLine);

void ReportAllPicks(PoolState& P);
