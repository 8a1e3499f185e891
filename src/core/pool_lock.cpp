#include "core/pool_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The process that holds a lock of flock() on the file of Info, from /proc/locks; 0 when
// it cannot be told.
long LockHolder(const struct stat& Info) {
  std::ifstream Locks("/proc/locks");
  std::string Line;
  while (std::getline(Locks, Line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; waiting locks carry "->".
    std::istringstream Fields(Line);
    std::string Number, Kind, Mode, Access, Device;
    long Pid = 0;
    if (!(Fields >> Number >> Kind) || Kind != "FLOCK") continue;
    if (!(Fields >> Mode >> Access >> Pid >> Device)) continue;
    unsigned Major = 0, Minor = 0;
    unsigned long long Inode = 0;
    if (std::sscanf(Device.c_str(), "%x:%x:%llu", &Major, &Minor, &Inode) != 3) continue;
    if (Inode == Info.st_ino && Major == major(Info.st_dev) && Minor == minor(Info.st_dev)) return Pid;
  }
  return 0;
}

std::string FullPath(const std::string& Directory) {
  char Path[PATH_MAX];
  if (::realpath(Directory.c_str(), Path)) return Path;
  return Directory;
}

}  // namespace

PoolLock::~PoolLock() {
  if (Fd >= 0) ::close(Fd);
}

bool PoolLock::Acquire(const std::string& Directory) {
  // Opened read-only, so a pool in a directory that may not be written is locked too.
  Fd = ::open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return true;
  if (::flock(Fd, LOCK_EX | LOCK_NB) == 0) return true;
  const int Code = errno;
  struct stat Info;
  const long Holder = Code == EWOULDBLOCK && ::fstat(Fd, &Info) == 0 ? LockHolder(Info) : 0;
  ::close(Fd);
  Fd = -1;
  if (Code != EWOULDBLOCK) return true;
  Message = "tambrix: the pool in " + FullPath(Directory) + " is in use by another tambrix";
  if (Holder > 0) Message += " (process " + std::to_string(Holder) + ")";
  Message += "; only one may run on a pool at a time.\n";
  return false;
}
