// The back ends of the console: a real terminal through ncursesw, the headless one that
// reads key codes from standard input and writes screens to standard output, and one that
// shows nothing and has no keys. (The tests' key queue is in tests/support/.)
#pragma once

#include <array>
#include <cstdio>
#include <deque>
#include <string>

#include "console/console.h"

class HeadlessBackend : public ConsoleBackend {
 public:
  HeadlessBackend(int InputFd, int OutputFd) : In(InputFd), Out(OutputFd) {}
  void Present(const Screen& S) override;
  int ReadCode(const Screen& S) override;

 private:
  int In, Out;
  unsigned long Shown = ~0UL;
};

// Shows nothing and has no keys: for work that only writes to the Screen, such as
// tambrix-outlook loading a pool with the program's own loaders.
class NoKeysBackend : public ConsoleBackend {
 public:
  void Present(const Screen&) override {}
  int ReadCode(const Screen&) override { throw InputEnded{}; }
};

// Why the terminal of standard input cannot show the screen (TERM unset, unknown, or a
// type that cannot place the cursor), or "" when it can. Touches nothing on the terminal.
std::string TerminalProblem();

// Draws on the terminal of standard input: standard output, or /dev/tty when standard
// output goes elsewhere.
class TerminalBackend : public ConsoleBackend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;
  void Present(const Screen& S) override;
  int ReadCode(const Screen& S) override;
  void Beep() override;
  void Stop() override;
  bool RefreshesDuringWork() const override { return true; }

 private:
  static bool TooSmall();
  void Draw(const Screen& S);
  int NextCode(const Screen& S);
  int ColourPair(int Attribute, int& ExtraAttributes);
  bool Active = false;
  std::FILE* Tty = nullptr;
  unsigned long Shown = ~0UL;
  bool Small = false;
  std::deque<int> Queue;
  std::array<int, 128> PairOf{};  // by attribute; 0 = not made yet
  int NextPair = 1;
  int PairMode = 0;  // 0 none, 8 or 16 colours
};
