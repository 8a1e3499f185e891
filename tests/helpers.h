// Shared test helpers: a scratch pool directory, file contents, and the whole program or
// a single option driven through a key queue.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/key_queue_backend.h"
#include "console/console.h"
#include "core/pool_state.h"
#include "core/program.h"

namespace fs = std::filesystem;

// Every test runs in a fresh directory of its own.
class PoolDir : public ::testing::Test {
 protected:
  void SetUp() override {
    Old = fs::current_path();
    std::string Pattern = (fs::temp_directory_path() / "tambrix-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    Dir = Pattern;
    fs::current_path(Dir);
  }
  void TearDown() override {
    fs::current_path(Old);
    std::error_code Ignored;
    fs::permissions(Dir, fs::perms::owner_all, Ignored);
    fs::remove_all(Dir, Ignored);
  }
  fs::path Old, Dir;
};

inline void WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

inline std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Lines joined with CR LF, the last one ended too.
inline std::string DosLines(const std::vector<std::string>& Lines) {
  std::string Out;
  for (const auto& L : Lines) Out += L + "\r\n";
  return Out;
}

// The 64 teams of the test field: "Team 01" .. "Team 64".
inline std::vector<std::string> TestField() {
  std::vector<std::string> Teams;
  for (int I = 1; I <= 64; ++I) Teams.push_back(std::string("Team ") + (I < 10 ? "0" : "") + std::to_string(I));
  return Teams;
}

// Winners of rounds 1..Rounds where the first team of every game wins.
inline std::vector<std::vector<std::string>> FirstTeamWins(const std::vector<std::string>& Field, int Rounds) {
  std::vector<std::vector<std::string>> All{Field};
  for (int R = 1; R <= Rounds; ++R) {
    std::vector<std::string> Winners;
    for (std::size_t I = 0; I < All.back().size(); I += 2) Winners.push_back(All.back()[I]);
    All.push_back(Winners);
  }
  All.erase(All.begin());
  return All;
}

inline void WritePool(int Rounds) {
  auto Field = TestField();
  WriteFile("FIELD.DAT", DosLines(Field));
  auto Winners = FirstTeamWins(Field, Rounds);
  for (int R = 1; R <= Rounds; ++R) WriteFile("ROUND" + std::to_string(R) + ".DAT", DosLines(Winners[R - 1]));
}

// A console on a key queue with a pool state wired to it.
struct Rig {
  KeyQueueBackend Keys;
  Console C{Keys};
  PoolState P;
  Rig() {
    P.Con = &C;
    InitialisePoolState(P);
  }
  void Type(const std::string& Text) { Keys.Push(Text); }
  void Key(int Code) { Keys.Push(Code); }
  std::string Row(int R) const { return C.S.RowText(R); }
  std::string Text() const { return ScreenText(C.S); }
};

// Runs the whole program on a key queue.
struct ProgramRun {
  KeyQueueBackend Keys;
  Console C{Keys};
  PoolState P;
  RunOutcome Outcome;
  explicit ProgramRun(const std::string& Input, std::vector<std::string> Parameters = {}) {
    Keys.Push(Input);
    Outcome = RunProgram(C, Parameters, "/usr/bin/tambrix", &P);
  }
  const std::string& LastFrame() const { return Keys.Frames.back(); }
};

// Frame rows as a vector (25 entries).
inline std::vector<std::string> FrameRows(const std::string& Frame) {
  std::vector<std::string> Rows;
  std::stringstream S(Frame);
  std::string Line;
  while (std::getline(S, Line)) Rows.push_back(Line);
  return Rows;
}

// The keys of one whole bracket where the first team wins every game, each round confirmed.
inline std::string AllFirstTeamKeys() {
  std::string Keys;
  for (int R = 1; R <= 6; ++R) Keys += std::string(static_cast<std::size_t>(GamesInRound(R)), '1') + "y\r";
  return Keys;
}

// The frame shown right after the first frame holding Needle (Next = 1), or that frame itself.
inline std::string FindFrame(const std::vector<std::string>& Frames, const std::string& Needle, int Next = 0) {
  for (std::size_t I = 0; I < Frames.size(); ++I)
    if (Frames[I].find(Needle) != std::string::npos)
      return I + static_cast<std::size_t>(Next) < Frames.size() ? Frames[I + static_cast<std::size_t>(Next)] : "";
  ADD_FAILURE() << "no frame holds " << Needle;
  return std::string(25, '\n');
}
