#include <csignal>

#include "outlook/outlook_cli.h"

int main(int Argc, char** Argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return RunOutlook(Argc, Argv);
}
