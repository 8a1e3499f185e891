// Random keys on a copy of the demo pool: whatever is pressed, the run ends normally, and
// the pool it leaves behind starts again cleanly.
#include <random>

#include "helpers.h"

using Monkey = PoolDir;

TEST_F(Monkey, RandomKeysNeverBreakThePool) {
  std::mt19937 Random(4242);
  const std::string Common = "WIFCGPARS wifcgpars12,.yYnN\r\r\r\x1b\x1b\x08" "0123456789";
  int Runs = 0;
  for (int Run = 0; Run < 120; ++Run) {
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    fs::current_path(Dir);
    fs::copy(fs::path(TAMBRIX_SOURCE_DIR) / "examples" / "demo", Dir, fs::copy_options::recursive);
    if (Run % 4 == 0)  // S and its screens too
      for (const char* Name : {"FIELD.DAT", "ROUND1.DAT", "ROUND2.DAT"}) fs::remove(Name);
    std::string Keys;
    for (int K = 0; K < 3000; ++K) {
      unsigned Pick = Random() % 100;
      if (Pick < 80) Keys += Common[Random() % Common.size()];
      else if (Pick < 90) Keys += std::string(1, '\0') + static_cast<char>(Random() % 140);
      else Keys += static_cast<char>(Random() % 256 == 3 ? 4 : Random() % 256);
    }
    for (std::size_t I = 0; I < Keys.size(); ++I)
      if (Keys[I] == 3 && (I == 0 || Keys[I - 1] != 0)) Keys[I] = 'x';  // no break key
    ProgramRun Session(Keys);
    ASSERT_TRUE(Session.Outcome.ExitCode == 0 || Session.Outcome.ExitCode == 3)
        << Session.Outcome.ExitCode << Session.Outcome.ErrorText;
    ProgramRun Again("\x1b");
    ASSERT_EQ(Again.Outcome.ErrorText, "") << "run " << Run;
    ++Runs;
  }
  EXPECT_EQ(Runs, 120);
}
