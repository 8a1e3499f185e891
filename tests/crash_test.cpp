// Kills the real binary with SIGKILL at many moments of every writing option and checks
// that each data file is either as it was or as it was meant to be, that a restart finds
// nothing half-written, and that every entry shown as added is in the picks file.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <functional>
#include <fcntl.h>
#include <thread>

#include "helpers.h"

namespace {

struct Scenario {
  std::string Name;
  std::function<void()> Prepare;  // lays out the pool in the current directory
  std::string Input;
};

using Files = std::map<std::string, std::string>;

Files Snapshot() {
  Files F;
  for (const auto& E : fs::directory_iterator("."))
    if (E.is_regular_file()) F[E.path().filename().string()] = ReadFile(E.path().string());
  return F;
}

// Runs the binary in Directory on Input; with KillAfter >= 0 it is killed once that many
// bytes have been read and DelayMicros more have passed. Returns the exit status.
int RunBinary(const fs::path& Directory, const std::string& Input, long KillAfter, int DelayMicros,
              const fs::path& Out, const fs::path& Err) {
  WriteFile(Out.string(), "");
  WriteFile(Err.string(), "");
  int In[2];
  if (::pipe(In) != 0) return -1;
  pid_t Pid = ::fork();
  if (Pid == 0) {
    ::dup2(In[0], 0);
    ::close(In[0]);
    ::close(In[1]);
    int O = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int E = ::open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(O, 1);
    ::dup2(E, 2);
    if (::chdir(Directory.c_str()) != 0) _exit(120);
    ::execl(TAMBRIX_BINARY, TAMBRIX_BINARY, static_cast<char*>(nullptr));
    _exit(121);
  }
  ::close(In[0]);
  std::size_t Feed = KillAfter < 0 ? Input.size() : std::min<std::size_t>(Input.size(), static_cast<std::size_t>(KillAfter));
  ::signal(SIGPIPE, SIG_IGN);
  if (Feed > 0 && ::write(In[1], Input.data(), Feed) < 0) {
  }
  if (KillAfter >= 0) {
    // Wait until the program has taken what it was fed (or has ended).
    for (int Tries = 0; Tries < 5000; ++Tries) {
      int Left = 0;
      ::ioctl(In[1], FIONREAD, &Left);
      int Status;
      if (Left == 0 || ::waitpid(Pid, &Status, WNOHANG) == Pid) {
        if (Left != 0) {
          ::close(In[1]);
          return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(DelayMicros));
    ::kill(Pid, SIGKILL);
  }
  ::close(In[1]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}



std::string FieldKeys() {
  std::string Keys;
  auto Field = TestField();
  for (int R = 0; R < 4; ++R) {
    for (int T = 0; T < 16; ++T) Keys += Field[static_cast<std::size_t>(16 * R + T)] + "\r";
    Keys += "k";
  }
  return Keys;
}

std::string PixBlock(const std::string& Name) {
  std::vector<std::string> Lines{Name};
  std::vector<std::string> Previous = TestField();
  for (int R = 1; R <= 6; ++R) {
    std::vector<std::string> Next;
    for (std::size_t I = 0; I < Previous.size(); I += 2) Next.push_back(Previous[I]);
    Lines.insert(Lines.end(), Next.begin(), Next.end());
    Previous = Next;
  }
  return DosLines(Lines);
}

// Names of the players whose "added to picks file." line was shown.
std::vector<std::string> ShownAdded(const std::string& Output) {
  std::set<std::string> Names;
  const std::string Tail = " added to picks file.";
  std::size_t At = 0;
  while ((At = Output.find(Tail, At)) != std::string::npos) {
    std::size_t Start = Output.rfind("  Player ", At);
    Names.insert(Output.substr(Start + 9, At - Start - 9));
    At += Tail.size();
  }
  return {Names.begin(), Names.end()};
}

}  // namespace

class CrashConsistency : public PoolDir {};

TEST_F(CrashConsistency, KillsAtManyMomentsLoseNothing) {
  const std::string Weights = DosLines({"1", "1", "1", "1", "1", "1"});
  std::vector<Scenario> Scenarios = {
      {"S", [] {}, "sk" + FieldKeys() + "k\x1b"},
      {"R", [] { WritePool(0); }, "r" + std::string(32, '1') + "k\x1b"},
      {"W", [&] { WritePool(1); WriteFile("WEIGHTS.DAT", Weights); }, "w7\r-3\r+05\r0\r2\r9\rk\x1b"},
      {"I", [] { WritePool(0); WriteFile("TAMBRIX.DAT", PixBlock("Old")); },
       "iAnn\r" + AllFirstTeamKeys() + "y\ry\rBob\r" + AllFirstTeamKeys() + "y\ry\rCid\r" + AllFirstTeamKeys() + "y\rn\rk\x1b"},
      {"C", [] { WritePool(0); }, "cDorvel Quansby [151]\rk" + AllFirstTeamKeys() + "y\rk\x1b"},
      {"F", [] {
         WritePool(0);
         WriteFile("TAMBRIX.DAT", "");
         for (const char* N : {"ANN.PIX", "BOB.PIX", "CID.PIX", "DAN.PIX"}) WriteFile(N, PixBlock(std::string(N).substr(0, 3)));
         WriteFile("BAD.PIX", "Bad\r\nTeam 02\r\n");
       }, "fk\x1b"},
  };
  const fs::path Work = Dir / "work", Out = Dir / "out.txt", Err = Dir / "err.txt";
  int Tried = 0, Failed = 0;
  std::mt19937 Random(20261222);
  for (const Scenario& S : Scenarios) {
    // The old and the new complete versions of every file.
    fs::remove_all(Work);
    fs::create_directory(Work);
    fs::current_path(Work);
    S.Prepare();
    Files Old = Snapshot();
    fs::current_path(Dir);
    ASSERT_EQ(RunBinary(Work, S.Input, -1, 0, Out, Err), 0) << S.Name << ReadFile(Err.string());
    fs::current_path(Work);
    Files New = Snapshot();
    fs::current_path(Dir);
    const long Step = std::max<long>(1, static_cast<long>(S.Input.size()) / 60);
    for (long KillAfter = 0; KillAfter <= static_cast<long>(S.Input.size()); KillAfter += Step) {
      for (int Delay : {0, static_cast<int>(Random() % 3000)}) {
        ++Tried;
        fs::remove_all(Work);
        fs::create_directory(Work);
        fs::current_path(Work);
        S.Prepare();
        fs::current_path(Dir);
        RunBinary(Work, S.Input, KillAfter, Delay, Out, Err);
        std::string Shown = ReadFile(Out.string());
        fs::current_path(Work);
        Files After = Snapshot();
        fs::current_path(Dir);
        SCOPED_TRACE(S.Name + " killed after " + std::to_string(KillAfter) + " bytes and " + std::to_string(Delay) + " us");
        bool Good = true;
        for (const auto& [Name, Bytes] : After) {
          if (Name.size() > 4 && Name.substr(Name.size() - 4) == ".new") continue;  // a temporary left by the kill
          bool IsOld = Old.count(Name) && Old[Name] == Bytes;
          bool IsNew = New.count(Name) && New[Name] == Bytes;
          if (Name == "TAMBRIX.DAT") {
            // Whole blocks only, and every entry shown as added is there exactly once.
            std::size_t Lines = 0;
            for (std::size_t At = 0; (At = Bytes.find("\r\n", At)) != std::string::npos; At += 2) ++Lines;
            EXPECT_EQ(Lines % 64, 0u);
            EXPECT_EQ(Bytes.size() >= 2 ? Bytes.substr(Bytes.size() - 2) : "\r\n", "\r\n");
            for (const std::string& Player : ShownAdded(Shown)) {
              std::size_t Count = 0;
              for (std::size_t At = 0; (At = Bytes.find(PixBlock(Player), At)) != std::string::npos; ++At) ++Count;
              EXPECT_EQ(Count, 1u) << Player;
              Good = Good && Count == 1;
            }
            Good = Good && Lines % 64 == 0;
          } else if (Name.size() > 4 && Name.substr(Name.size() - 4) == ".PIX" && !Old.count(Name)) {
            // A new ".PIX" file exists from the start of the option, empty until confirmed.
            EXPECT_TRUE(Bytes.empty() || IsNew) << Name;
            Good = Good && (Bytes.empty() || IsNew);
          } else {
            EXPECT_TRUE(IsOld || IsNew) << Name;
            Good = Good && (IsOld || IsNew);
          }
        }
        // A restart finds nothing half-written.
        int Code = RunBinary(Work, "\x1b", -1, 0, Out, Err);
        EXPECT_EQ(Code, 0);
        EXPECT_EQ(ReadFile(Err.string()), "");
        Good = Good && Code == 0 && ReadFile(Err.string()).empty();
        if (!Good) ++Failed;
      }
    }
  }
  std::cout << "kill points tried: " << Tried << ", failed: " << Failed << std::endl;
  RecordProperty("KillPoints", Tried);
  EXPECT_EQ(Failed, 0);
}
