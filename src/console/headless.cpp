#include <unistd.h>

#include <cerrno>

#include "console/backends.h"
#include "core/text_file.h"

std::string ScreenText(const Screen& S) {
  std::string Out;
  for (int R = 1; R <= Screen::Rows; ++R) {
    Out += S.RowText(R);
    Out += '\n';
  }
  return Out;
}

void HeadlessBackend::Present(const Screen& S) {
  if (S.Version == Shown) return;
  Shown = S.Version;
  std::string Frame = ScreenText(S);
  Frame += "\f\n";
  WriteAll(Out, Frame.data(), Frame.size());
}

int HeadlessBackend::ReadCode(const Screen&) {
  for (;;) {
    if (StopRequested()) throw BreakKey{};
    unsigned char Byte;
    ssize_t Got = ::read(In, &Byte, 1);
    if (Got == 1) return Byte;
    if (Got == 0) throw InputEnded{};
    if (errno != EINTR) throw RuntimeError(errno);
  }
}

void KeyQueueBackend::Push(const std::string& Text) {
  for (unsigned char C : Text) Pending.push_back(C);
}

void KeyQueueBackend::Present(const Screen& S) {
  if (S.Version == Shown) return;
  Shown = S.Version;
  Frames.push_back(ScreenText(S));
}

int KeyQueueBackend::ReadCode(const Screen& S) {
  Cursors.emplace_back(S.CursorColumn(), S.CursorRow());
  if (Pending.empty()) throw InputEnded{};
  int Code = Pending.front();
  Pending.pop_front();
  return Code;
}
