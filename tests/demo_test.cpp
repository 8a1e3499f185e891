// The demo pool in examples/ stays a valid pool on which every option shows something.
#include <algorithm>

#include "helpers.h"

#ifndef TAMBRIX_SOURCE_DIR
#define TAMBRIX_SOURCE_DIR "."
#endif

using Demo = PoolDir;

TEST_F(Demo, EveryOptionWorksOnAFreshCopy) {
  fs::copy(fs::path(TAMBRIX_SOURCE_DIR) / "examples" / "demo", Dir, fs::copy_options::recursive);
  ProgramRun Run("f" "k" "p\r" "k" "g\r" "k" "a\r" "k" "\x1b");
  EXPECT_EQ(Run.Outcome.ExitCode, 0);
  EXPECT_EQ(Run.Outcome.ErrorText, "");
  EXPECT_EQ(Run.P.ResultsThrough, 2);
  EXPECT_FALSE(fs::exists("NELLPRYS.PIX"));
  EXPECT_FALSE(fs::exists("BASTIANO.PIX"));
  EXPECT_NE(FindFrame(Run.Keys.Frames, "After round 2 with").size(), 0u);
  std::string Picks = ReadFile("TAMBRIX.DAT");
  EXPECT_EQ(std::count(Picks.begin(), Picks.end(), '\n'), 14 * 64);
}
