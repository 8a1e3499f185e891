// The one loop that writes to a descriptor, and the error an input or output failure
// throws when nothing handles it on purpose. Everything above uses these two.
#pragma once

#include <cstddef>
#include <exception>

// An input or output error that nothing handles on purpose; main() reports it.
struct RuntimeError : std::exception {
  int Code;
  explicit RuntimeError(int ErrorCode) : Code(ErrorCode) {}
  const char* what() const noexcept override;
};

// Writes all of Data to a descriptor, or throws RuntimeError. A stop requested while it
// waits on a slow reader ends the run (BreakKey).
void WriteAll(int Fd, const char* Data, std::size_t Size);
