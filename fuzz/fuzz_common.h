// Shared set-up for the fuzz targets: a scratch pool directory, a pool state on a key
// queue, and a field of 64 teams.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/key_queue_backend.h"
#include "console/console.h"
#include "core/pool_state.h"
#include "core/text_file.h"

inline void EnterScratchDirectory() {
  static bool Done = false;
  if (Done) return;
  char Pattern[] = "/tmp/tambrix-fuzz-XXXXXX";
  if (!::mkdtemp(Pattern) || ::chdir(Pattern) != 0) std::abort();
  Done = true;
}

inline void PutFile(const char* Name, const uint8_t* Data, size_t Size) {
  int Fd = ::open(Name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Fd < 0) std::abort();
  WriteAll(Fd, reinterpret_cast<const char*>(Data), Size);  // a failure escapes: a finding
  ::close(Fd);
}

inline void PutText(const char* Name, const std::string& Text) {
  PutFile(Name, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}

struct FuzzPool {
  KeyQueueBackend Keys;
  Console C{Keys};
  PoolState P;
  FuzzPool() {
    P.Con = &C;
    InitialisePoolState(P);
    P.Random.seed(1);
    for (int I = 1; I <= 64; ++I) P.Results[0][I] = "Team " + std::to_string(I);
    for (int R = 1; R <= 3; ++R)
      for (int G = 1; G <= GamesInRound(R); ++G) P.Results[R][G] = P.Results[R - 1][2 * G - 1];
    P.ResultsThrough = 3;
  }
};

// Runs one option; the ends a real run may take are fine, anything else is a finding.
template <typename F>
void Survive(F&& Body) {
  try {
    Body();
  } catch (const InputEnded&) {
  } catch (const RuntimeError&) {
  }
}
