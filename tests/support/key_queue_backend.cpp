/*
 * Replays queued key codes in order, recording screens and cursor positions.
 */
#include "support/key_queue_backend.h"

void KeyQueueBackend::Push(const std::string& Text) {
  // Unsigned keeps bytes above 127 positive.
  for (unsigned char C : Text) Pending.push_back(C);
}

void KeyQueueBackend::Present(const Screen& S) {
  if (S.Version == Shown) return;
  Shown = S.Version;
  Frames.push_back(ScreenText(S));
}

int KeyQueueBackend::ReadCode(const Screen& S) {
  // Recorded even when the empty queue then throws.
  Cursors.emplace_back(S.CursorColumn(), S.CursorRow());
  if (Pending.empty()) throw InputEnded{};
  int Code = Pending.front();
  Pending.pop_front();
  return Code;
}
