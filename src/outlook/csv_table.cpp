/*
 * Turns standings entries into CSV text. The sink overload does the work: it gathers rows in one
 * string and hands that on piece by piece, while the stream overload wraps its stream as a sink
 * and CsvTable collects the stream into a string. Header and rows test the same Columns flags, so
 * a column added to one must be added to the other.
 */
#include "outlook/csv_table.h"

#include <charconv>
#include <ostream>
#include <sstream>

#include "console/cp437.h"

namespace {

// The shortest decimal that reads back as the same double, never with an exponent.
void AppendDecimal(std::string& Out, double Value) {
  // Fixed notation of the largest doubles takes 309 digits and of the tiniest under 330
  // characters, so 400 is enough and the conversion cannot run out of room.
  char Text[400];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed);
  Out.append(Text, Result.ptr);
}

}  // namespace

void AppendCsvField(std::string& Out, std::string_view Utf8) {
  // Only the first byte decides this. The apostrophe goes inside the quotes when both apply: =1,2
  // is written as "'=1,2".
  const bool Formula = !Utf8.empty() && std::string_view("=+-@\t\r").find(Utf8.front()) != std::string_view::npos;
  if (Utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    if (Formula) Out += '\'';
    Out.append(Utf8);
    return;
  }
  Out += '"';
  if (Formula) Out += '\'';
  for (char C : Utf8) {
    if (C == '"') Out += '"';
    Out += C;
  }
  Out += '"';
}

void WriteCsvTable(const std::vector<ShareEntry>& Entries, CsvColumns Columns, std::ostream& Stream) {
  WriteCsvTable(Entries, Columns, StreamSink(Stream));
}

void WriteCsvTable(const std::vector<ShareEntry>& Entries, CsvColumns Columns, const ShareSink& Sink) {
  std::string Out = "index,name,points,rank,max_possible,status";
  if (Columns.Chances) Out += ",wins,ties,share,best_finish,worst_finish";
  if (Columns.Chances && Columns.Intervals) Out += ",wins_ci95_low,wins_ci95_high,share_ci95_low,share_ci95_high";
  Out += "\r\n";
  for (const ShareEntry& E : Entries) {
    Out += std::to_string(E.Index);
    Out += ',';
    AppendCsvField(Out, Cp437ToUtf8(E.Name));
    Out += ',' + std::to_string(E.Points) + ',' + std::to_string(E.Rank) + ',' + std::to_string(E.MaxPossible) + ',';
    Out += ShareStatusText(E.Status);
    if (Columns.Chances) {
      // Null when the entry has no chances; the commas are still written below, so the row keeps
      // as many fields as the header.
      const ShareChances* C = E.Chances ? &*E.Chances : nullptr;
      for (double ShareChances::*Field : {&ShareChances::Wins, &ShareChances::Ties, &ShareChances::Share}) {
        Out += ',';
        if (C) AppendDecimal(Out, C->*Field);
      }
      Out += ',' + (C ? std::to_string(C->BestFinish) : std::string()) + ',' + (C ? std::to_string(C->WorstFinish) : std::string());
      if (Columns.Intervals)
        for (const std::optional<ShareRange>* I : {C ? &C->WinsInterval : nullptr, C ? &C->ShareInterval : nullptr}) {
          Out += ',';
          if (I && *I) AppendDecimal(Out, (*I)->Low);
          Out += ',';
          if (I && *I) AppendDecimal(Out, (*I)->High);
        }
    }
    Out += "\r\n";
    // Flushing between rows means a piece never ends in the middle of one.
    if (Out.size() >= (1 << 20)) {
      Sink(Out);
      Out.clear();
    }
  }
  Sink(Out);
}

std::string CsvTable(const std::vector<ShareEntry>& Entries, CsvColumns Columns) {
  std::ostringstream Text;
  WriteCsvTable(Entries, Columns, Text);
  return Text.str();
}
