/*
 * Turns the command line into the text to print instead of a run.
 */
#include <string>
#include <vector>

#include "core/program.h"

const char* const ProgramVersion = "93-01";

// All parameters are scanned before a text is chosen, so help wins over version in either order.
// An empty result tells main to go on with the run.
std::string InformationFor(const std::vector<std::string>& Parameters) {
  bool Help = false, Version = false;
  for (const std::string& Parameter : Parameters) {
    // The match is exact: --HELP is not taken here, and ParseCommandLine later reports it as
    // invalid and clears Running.
    if (Parameter == "--help" || Parameter == "-h") Help = true;
    else if (Parameter == "--version") Version = true;
  }
  if (Help)
    return "Usage: tambrix [/DEBUG]\n"
           "Runs a betting pool on a 64-team single-elimination tournament from a text\n"
           "terminal of at least 80x24. Start it in the pool's directory, which holds the\n"
           "pool's files: FIELD.DAT, ROUND1.DAT to ROUND6.DAT, WEIGHTS.DAT, TAMBRIX.DAT (the\n"
           "picks file), the players' *.PIX files and the optional SYNONYMS.DAT.\n"
           "\n"
           "  /DEBUG      extra progress lines, and a pause before every menu\n"
           "  --help, -h  this text\n"
           "  --version   the program's name and version\n"
           "\n"
           "When standard input is not a terminal it runs headless: key codes from standard\n"
           "input, every screen it waits on to standard output.\n"
           "The manual: man tambrix (doc/tambrix.1 in the source tree).\n";
  if (Version) return std::string("tambrix (TAMBRIX for DOS) ") + ProgramVersion + "\n";
  return "";
}
