// Starting one run of a real program for a benchmark: in its directory, with standard
// input from a file and standard output to a file (or nowhere), and nothing on the screen.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// The child's process id; Out empty: standard output goes to /dev/null.
inline pid_t StartChild(const std::vector<std::string>& Args, const std::filesystem::path& Cwd,
                        const std::filesystem::path& InFile, const std::filesystem::path& Out) {
  const pid_t Pid = ::fork();
  if (Pid != 0) return Pid;
  if (::chdir(Cwd.c_str()) != 0) _exit(120);
  const int In = ::open(InFile.c_str(), O_RDONLY);
  const int Null = ::open("/dev/null", O_WRONLY);
  const int O = Out.empty() ? Null : ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(In, 0);
  ::dup2(O, 1);
  ::dup2(Null, 2);
  std::vector<char*> Argv;
  for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  ::execvp(Argv[0], Argv.data());
  _exit(121);
}
