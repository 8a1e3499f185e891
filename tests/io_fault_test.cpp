// Write errors on every writer: the program stops with a run-time error, exit code 2,
// and the data files as they were.
#include <sys/mount.h>
#include <sys/wait.h>

#include <cstring>
#include <map>

#include "helpers.h"

namespace {

struct Result {
  int Code;
  std::string Err;
};

// Runs the binary in Directory; its input and output files stay in the current directory.
Result RunHeadless(const fs::path& Directory, const std::string& Input) {
  const fs::path Here = fs::current_path();
  WriteFile("in.txt", Input);
  // The shell changes directory before it opens the redirections, so all three need absolute
  // paths.
  std::string Command = "cd '" + Directory.string() + "' && " + TAMBRIX_BINARY + " < '" + (Here / "in.txt").string() +
                        "' > '" + (Here / "out.txt").string() + "' 2> '" + (Here / "err.txt").string() + "'";
  int Status = std::system(Command.c_str());
  // std::system returns a wait status, not an exit code, and must be unpacked. The -1 for a shell
  // that did not exit normally cannot be mistaken for the expected 2.
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadFile("err.txt")};
}

std::string LastLine(const std::string& Text) {
  std::string T = Text;
  if (!T.empty() && T.back() == '\n') T.pop_back();
  // With no line break left, rfind gives npos and adding 1 wraps to 0, so the whole text is
  // returned. "a\nb\n" gives "b".
  return T.substr(T.rfind('\n') + 1);
}

}  // namespace

using IoFaults = PoolDir;

TEST_F(IoFaults, AReportOnAFailingDevice) {
  fs::create_directory("pool");
  fs::current_path("pool");
  WritePool(1);
  // Writes to /dev/full fail with ENOSPC, which is error 28 on Linux.
  Result R = RunHeadless(Dir / "pool", "g/dev/full\r");
  EXPECT_EQ(R.Code, 2);
  EXPECT_EQ(LastLine(R.Err), "Runtime error 28: No space left on device");
}

TEST_F(IoFaults, FullDiskOnEveryWriter) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs for a full disk needs root";
  const fs::path Mount = Dir / "disk";
  fs::create_directory(Mount);
  ASSERT_EQ(::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  // The destructor unmounts even when an assertion leaves the test early, and before TearDown
  // removes the directory. MNT_DETACH works while something still uses the mount.
  struct Unmount {
    fs::path M;
    ~Unmount() { ::umount2(M.c_str(), MNT_DETACH); }
  } Guard{Mount};
  const fs::path Pool = Mount / "pool";

  // One entry in file form: the name, then 63 picks. Each pass halves the previous round, from 64
  // teams to 32 and down to 1, by keeping the first team of each pair.
  std::string PixBlock = "Ann\r\n";
  {
    auto Previous = TestField();
    for (int R = 1; R <= 6; ++R) {
      std::vector<std::string> Next;
      for (std::size_t I = 0; I < Previous.size(); I += 2) Next.push_back(Previous[I]);
      PixBlock += DosLines(Next);
      Previous = Next;
    }
  }
  struct Case {
    std::string Name;
    bool WithField;
    std::string Input;
  } Cases[] = {
      {"S", false, "sk" + [] {
         // Four groups of 16 names, each closed with "k": R = 3 gives T49 to T64.
         std::string K;
         for (int R = 0; R < 4; ++R) {
           for (int T = 1; T <= 16; ++T) K += "T" + std::to_string(16 * R + T) + "\r";
           K += "k";
         }
         return K;
       }()},
      {"R", true, "r" + std::string(32, '1')},
      {"W", true, "w1\r2\r3\r4\r5\r6\r"},
      {"I", true, "iAnn\r" + AllFirstTeamKeys() + "y\r"},
      {"C", true, "cAnn\rk" + AllFirstTeamKeys() + "y\r"},
      {"F", true, "f"},
      {"P", true, "pOUT.TXT\r"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    fs::remove_all(Pool);
    fs::create_directory(Pool);
    fs::current_path(Pool);
    if (K.WithField) WritePool(1);
    WriteFile("WEIGHTS.DAT", DosLines({"1", "1", "1", "1", "1", "1"}));
    WriteFile("TAMBRIX.DAT", "");  // an empty file: the first write needs a new page
    if (K.Name == "F") WriteFile("ANN.PIX", PixBlock);
    if (K.Name == "P") WriteFile("TAMBRIX.DAT", PixBlock + PixBlock);
    // Taken before the filler exists, so the filler is not among the files compared afterwards.
    std::map<std::string, std::string> Before;
    for (const auto& E : fs::directory_iterator(".")) Before[E.path().filename().string()] = ReadFile(E.path().string());
    {
      std::ofstream Filler("filler", std::ios::binary);
      std::string Chunk(512, 'f');
      // Flushing each chunk makes a full disk show at once instead of staying hidden in the
      // stream's buffer. The block around it closes the file before the program starts.
      while (Filler.write(Chunk.data(), static_cast<std::streamsize>(Chunk.size())) && Filler.flush()) {
      }
    }
    // RunHeadless writes its input and output files to the current directory, which must therefore
    // lie outside the full disk.
    fs::current_path(Dir);
    Result R = RunHeadless(Pool, K.Input);
    EXPECT_EQ(R.Code, 2) << R.Err;
    EXPECT_EQ(LastLine(R.Err), "Runtime error 28: No space left on device");
    fs::current_path(Pool);
    // Removed before the listing below, which would otherwise report it as an unexpected new file.
    fs::remove("filler");
    for (const auto& [Name, Bytes] : Before) EXPECT_EQ(ReadFile(Name), Bytes) << Name;
    for (const auto& E : fs::directory_iterator(".")) {
      std::string Name = E.path().filename().string();
      if (!Before.count(Name)) {
        // Only the report file and a ".PIX" file made by C (still empty) may be new; no
        // temporary file is left behind.
        if (Name == "OUT.TXT") continue;
        EXPECT_EQ(Name, "ANN.PIX");
        EXPECT_EQ(fs::file_size(E.path()), 0u) << Name;
      }
    }
    fs::current_path(Dir);
  }
}
