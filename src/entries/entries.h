// Players' entries: a whole bracket at the console, the picks file, and ".PIX" files.
#pragma once

#include <string>

#include "core/pool_state.h"

class TextWriter;

extern const char* const PicksFileName;

bool EnterRoundPicks(PoolState& P, int RoundNumber);
void EnterAllPicks(PoolState& P);

// The 64 lines of PlayerName and the picks, each ended by CR LF.
std::string EntryBlockText(const PoolState& P);
// Writes the entry as one write, synced to disk before it returns.
void WriteEntryBlock(const PoolState& P, TextWriter& File);
// Opens the picks file for appending, offering to create it: true when it is open.
bool OpenPicksFileForAppend(PoolState& P, TextWriter& File);
void AddPlayersInteractively(PoolState& P);

// What option C asks before the name line; the entry page shows the same three lines.
extern const char* const PixNameInstructions[3];
std::string MakePixFileName(PoolState& P);
void CreatePixFile(PoolState& P);

void ImportPixFiles(PoolState& P);
void ImportPixFile(PoolState& P, const std::string& Name);
