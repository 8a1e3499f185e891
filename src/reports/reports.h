// Report destinations and the three reports.
#pragma once

#include <string>
#include <string_view>

#include "core/pool_state.h"
#include "core/text_file.h"

// Where a report goes: the screen, a file, the print spooler, or nowhere.
class ReportSink {
 public:
  enum class Kind { Screen, File, Printer, Discard };
  ReportSink(Kind K, Console* C) : Type(K), Con(C) {}
  ~ReportSink();
  // Opens Name as the destination: 0 or the errno value.
  int Open(const std::string& Name);
  void WriteLine(std::string_view Text);
  // Lines already ended by CR LF.
  void WriteLines(std::string_view Lines);
  // Ends the report; returns the spooler's exit status for a printer, else 0.
  int Close();
  Kind Type;
  // What the spooler wrote on its standard output and error, once it has ended.
  std::string SpoolerSaid;

 private:
  template <typename Writing>
  void ToOut(Writing Write);
  Console* Con;
  TextWriter Out;
  int Spooler = -1;
  int Said = -1;
};

// True when a report sent to Name would write one of the pool's own files (the field,
// round, weights, picks or synonyms file) or any ".PIX" file, existing or not, judged by
// where the name leads rather than how it is written.
bool IsPoolFile(const PoolState& P, const std::string& Name);
void OpenReport(PoolState& P);
void CloseReport(PoolState& P);
void ReportLine(PoolState& P, std::string_view Text);

void ReportGameResults(PoolState& P);
void ReportRound(PoolState& P, int RoundNumber);
extern const char* const SynonymsFileName;
void LoadSynonyms(PoolState& P);
std::string DefeatedWord(PoolState& P);

void ReportPoolResults(PoolState& P);
void LoadStandings(PoolState& P);
void ReportStandings(PoolState& P);
// The messages of a picks file that cannot be opened and of an entry cut short.
void WritePicksFileMissing(Console& C);
void WriteEntryCutShort(Console& C, std::string_view NameLine);

void ReportAllPicks(PoolState& P);
