// Players' entries: a whole bracket at the console, the picks file, and ".PIX" files.
#pragma once

#include <cstdint>
#include <string>

#include "core/pool_state.h"

class TextWriter;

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
// True when the file's entry was added to the picks file.
bool ImportPixFile(PoolState& P, const std::string& Name);

// Renames a ".PIX" file to its claim before its entry is appended, with the length of the
// picks file then: the claim's name, or empty when the file could not be renamed.
std::string ClaimPixFile(const std::string& Name, std::uint64_t PicksLength);
// Gives a claimed file its name back (nothing for an empty claim).
void ReleasePixClaim(const std::string& Claim, const std::string& Name);
// At start-up: deletes the claim of a file whose entry is in the picks file, and gives
// any other claim its name back.
void FinishInterruptedImports();
