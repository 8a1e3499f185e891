// tambrix-outlook, for now only its entry-page subcommand.
#include <iostream>
#include <string>
#include <vector>

#include "outlook/entry_page.h"

namespace {

const char* const Usage =
    "Usage: tambrix-outlook entry-page -o FILE [-C DIR]\n"
    "Writes the entry page of the pool in DIR (default: the current directory): one HTML file\n"
    "on which a player picks a whole bracket and downloads the .PIX file that option F imports.\n"
    "FILE is taken relative to DIR.\n";

}  // namespace

int main(int Argc, char** Argv) {
  std::vector<std::string> Args(Argv + 1, Argv + Argc);
  std::string Command, PoolDir, OutPath;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (A == "--help" || A == "-h") {
      std::cout << Usage;
      return 0;
    }
    if (A == "-o" || A == "-C") {
      if (I + 1 == Args.size()) {
        std::cerr << "tambrix-outlook: " << A << " needs a value\n";
        return 1;
      }
      (A == "-o" ? OutPath : PoolDir) = Args[++I];
    } else if (Command.empty() && !A.empty() && A[0] != '-') {
      Command = A;
    } else {
      std::cerr << "tambrix-outlook: unknown option " << A << " (see --help)\n";
      return 1;
    }
  }
  if (Command != "entry-page") {
    std::cerr << "tambrix-outlook: " << (Command.empty() ? "no subcommand" : "unknown subcommand " + Command)
              << " (see --help)\n";
    return 1;
  }
  return RunEntryPage(PoolDir, OutPath);
}
