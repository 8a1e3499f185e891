// One running tambrix per pool directory: an advisory lock on the directory itself, which
// the kernel drops when the process ends however it ends.
#pragma once

#include <string>

class PoolLock {
 public:
  // The exit code of a run refused because another one holds the pool.
  static constexpr int InUseExitCode = 4;

  PoolLock() = default;
  ~PoolLock();
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;

  // Takes the lock on Directory. False when another process holds it; Refusal then says
  // which directory and, when it can be known, which process. A directory that cannot be
  // opened or locked at all is run without the lock.
  bool Acquire(const std::string& Directory = ".");
  const std::string& Refusal() const { return Message; }

 private:
  int Fd = -1;
  std::string Message;
};
