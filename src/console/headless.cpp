/*
 * Writes changed screens as text ended by a form feed, and takes each input byte as a key code.
 */
#include <unistd.h>

#include <cerrno>

#include "base/io.h"
#include "console/backends.h"

void HeadlessBackend::Present(const Screen& S) {
  if (S.Version == Shown) return;
  Shown = S.Version;
  std::string Frame = ScreenText(S);
  Frame += "\f\n";
  WriteAll(Out, Frame.data(), Frame.size());
}

int HeadlessBackend::ReadCode(const Screen&) {
  for (;;) {
    ThrowIfStopRequested();
    unsigned char Byte;
    ssize_t Got = ::read(In, &Byte, 1);
    if (Got == 1) return Byte;
    if (Got == 0) throw InputEnded{};
    // An interrupted read loops back to the stop check.
    if (errno != EINTR) throw RuntimeError(errno);
  }
}
