// What tambrix-outlook prints: text tables and JSON, and the one way output leaves it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "outlook/outlook.h"

using Json = nlohmann::ordered_json;

// Writes Bytes to standard output, or to O.OutputFile through a temporary file in the same
// directory renamed over it. A pool file is never the target. Throws OutlookFailure.
void WriteOutput(const OutlookOptions& O, const std::string& Bytes);
// Whether the text may carry colour: standard output is a terminal and NO_COLOR is unset.
bool UseColour(const OutlookOptions& O);

// The name as shown in text and JSON: UTF-8 from code page 437.
std::string NameText(std::string_view Bytes);

Json PoolJson(const OutlookResult& R);
Json EntriesJson(const OutlookResult& R);
std::string StandingsText(const OutlookResult& R, bool Colour);
std::string GamesText(const Pool& P, const OutlookResult& R, std::uint32_t Top, bool Colour);
Json GamesJson(const Pool& P, const OutlookResult& R, std::uint32_t Top);
// The share under either side of a game, per entry.
std::array<double, 2> SwingShares(const GameSwing& G, std::uint32_t Entry);
std::string TeamText(const Tournament& T, int Slot);
