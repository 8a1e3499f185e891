// A console back end for driving the program inside one process: keys come from a queue,
// and every screen shown at a key wait is kept. Shared by the tests and the fuzz targets.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"

class KeyQueueBackend : public ConsoleBackend {
 public:
  explicit KeyQueueBackend(std::vector<int> Keys = {}) : Pending(Keys.begin(), Keys.end()) {}
  void Push(int Code) { Pending.push_back(Code); }
  void Push(const std::string& Text);
  void Present(const Screen& S) override;
  // Throws InputEnded when the queue is empty, as the headless input does at its end.
  int ReadCode(const Screen& S) override;
  void Beep() override { ++Beeps; }
  void Stop() override { ++Stops; }

  // Every screen shown at a key wait, rows joined by "\n".
  std::vector<std::string> Frames;
  // The cursor (column, row) at each key wait.
  std::vector<std::pair<int, int>> Cursors;
  int Beeps = 0;
  int Stops = 0;

 private:
  std::deque<int> Pending;
  unsigned long Shown = ~0UL;
};
