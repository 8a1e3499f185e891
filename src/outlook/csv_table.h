// The standings as CSV: one header row, then one row per entry, quoted by RFC 4180.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "outlook/share_page.h"

// Which columns the table has: the chances, and their 95% intervals when sampled.
struct CsvColumns {
  bool Chances = false;
  bool Intervals = false;
};

// Appends one text field, between double quotes (each inner quote doubled) when it holds a
// comma, a double quote, a carriage return or a line feed. A field that begins with = + - @,
// a tab or a carriage return is written after an apostrophe, so that a spreadsheet shows
// it as text rather than running it as a formula: names come from the players.
void AppendCsvField(std::string& Out, std::string_view Utf8);

// The rows in the order given, names as UTF-8, numbers in plain decimal, lines ended by
// CR LF. An entry without chances leaves their fields empty.
// Hands the table on in pieces of about a mebibyte.
void WriteCsvTable(const std::vector<ShareEntry>& Entries, CsvColumns Columns, const ShareSink& Sink);
void WriteCsvTable(const std::vector<ShareEntry>& Entries, CsvColumns Columns, std::ostream& Out);
std::string CsvTable(const std::vector<ShareEntry>& Entries, CsvColumns Columns);
