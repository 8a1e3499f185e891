// What tambrix-outlook prints: text tables and JSON, and the one way output leaves it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "outlook/outlook.h"
#include "outlook/share_page.h"

using Json = nlohmann::ordered_json;

// Writes Bytes to standard output, or to O.OutputFile through a temporary file in the same
// directory renamed over it. A pool file is never the target. Throws OutlookFailure.
void WriteOutput(const OutlookOptions& O, const std::string& Bytes);
// The same for output made in pieces: Make hands each piece to the sink it is given.
void WriteOutput(const OutlookOptions& O, const std::function<void(const ShareSink&)>& Make);
// Refuses at once an -o that names a pool file or cannot be written, before any work.
void CheckOutput(const OutlookOptions& O);
// Whether the text may carry colour: standard output is a terminal and NO_COLOR is unset.
bool UseColour(const OutlookOptions& O);

// The name as shown in text and JSON: UTF-8 from code page 437.
std::string NameText(std::string_view Bytes);
// Entries in the order of the standings: points high to low, file order for equal points.
std::vector<std::uint32_t> StandingsOrder(const OutlookResult& R);

Json PoolJson(const OutlookResult& R);
// The standings of a result, as JSON (the pool's part and every entry) or as the text
// table, handed to Sink in pieces and formatted on Threads threads.
void WriteStandingsJson(const OutlookResult& R, unsigned Threads, const ShareSink& Sink);
void WriteStandingsText(const OutlookResult& R, bool Colour, unsigned Threads, const ShareSink& Sink);
std::string GamesText(const Pool& P, const OutlookResult& R, std::uint32_t Top, bool Colour);
void WriteGamesJson(const Pool& P, const OutlookResult& R, std::uint32_t Top, unsigned Threads, const ShareSink& Sink);
// The share under either side of a game, per entry.
std::array<double, 2> SwingShares(const GameSwing& G, std::uint32_t Entry);
std::string TeamText(const Tournament& T, int Slot);
