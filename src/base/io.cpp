#include "base/io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/stop.h"

const char* RuntimeError::what() const noexcept { return std::strerror(Code); }

void WriteAll(int Fd, const char* Data, std::size_t Size) {
  while (Size > 0) {
    ssize_t Done = ::write(Fd, Data, Size);
    if (Done < 0) {
      if (errno != EINTR) throw RuntimeError(errno);
      // A write to a slow reader (a pipe, a printer) is where a stop signal finds us:
      // interrupted at once, or cut short by it after some bytes.
      ThrowIfStopRequested();
      continue;
    }
    Data += Done;
    Size -= static_cast<std::size_t>(Done);
    if (Size > 0) ThrowIfStopRequested();
  }
}
