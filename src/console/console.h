// The 80x25 colour text console: a Screen model written by the console rules, keys read
// as DOS key codes, and a back end that shows the Screen and delivers the keys.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/stop.h"

struct Cell {
  unsigned char Char = ' ';
  unsigned char Attribute = 0x07;  // background << 4 | text colour
};

class Screen {
 public:
  static constexpr int Columns = 80;
  static constexpr int Rows = 25;

  void Clear();
  void MoveCursor(int Column, int Row);
  void ClearToLineEnd();
  void Write(std::string_view Text);
  void LineEnd();
  void SetTextColour(int Colour);
  void SetBackgroundColour(int Colour);

  const Cell& At(int Column, int Row) const { return Cells[(Row - 1) * Columns + (Column - 1)]; }
  int CursorColumn() const { return Column; }
  int CursorRow() const { return Row; }
  // The bytes of a row with trailing blanks trimmed.
  std::string RowBytes(int Row) const;
  // The same as glyphs in UTF-8.
  std::string RowText(int Row) const;
  // The first row shown on a terminal of Lines rows (24 or more): on 24 rows, the 24 that
  // hold the cursor, leaving out row 1 (mostly empty) rather than a row 25 that holds text.
  int TopShown(int Lines) const;

  // Bumped by every change, so a back end can tell whether to draw.
  unsigned long Version = 0;
  // How many times the screen has scrolled up.
  unsigned long Scrolls = 0;

 private:
  void ScrollUp();
  unsigned char Attr() const { return static_cast<unsigned char>((Background << 4) | Text); }

  std::array<Cell, Columns * Rows> Cells{};
  int Column = 1;
  int Row = 1;
  int Text = 7;
  int Background = 0;
};

// The 25 rows of a screen as text, trailing blanks trimmed, bytes as UTF-8 glyphs, a "\n"
// after each row: every row for a frame, or only those that hold something for the
// screen a run leaves on standard error.
enum class BlankRows { Kept, Left };
std::string ScreenText(const Screen& S, BlankRows Blanks = BlankRows::Kept);

// The headless input ran out while a key was awaited.
struct InputEnded {};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Shows the screen if it changed since it was last shown.
  virtual void Present(const Screen& S) = 0;
  // Waits for the next key code. Throws BreakKey or InputEnded.
  virtual int ReadCode(const Screen& S) = 0;
  virtual void Beep() {}
  // Gives the terminal back as it was found; harmless when called twice.
  virtual void Stop() {}
  // True when the screen should also be drawn now and then during long work.
  virtual bool RefreshesDuringWork() const { return false; }
};

class Console {
 public:
  explicit Console(ConsoleBackend& Backend) : Back(Backend) {}

  void ClearScreen();
  void MoveCursor(int Column, int Row);
  void ClearToLineEnd();
  void SetTextColour(int Colour);
  void SetBackgroundColour(int Colour);
  void Write(std::string_view Text);
  void WriteLine(std::string_view Text = {});
  void Bell();
  int ReadKeyCode();
  std::string ReadTypedLine();
  void RestoreStartupMode();

  // Draws the screen now and then during long work on a terminal.
  void KeepAlive();

  Screen S;

 private:
  ConsoleBackend& Back;
  bool SecondCodePending = false;
  std::chrono::steady_clock::time_point LastPresent{};
};

constexpr int TypedLineMax = 126;

// Lines of at most Width columns, each begun with Indent, made of Words joined by single
// spaces; a word that fits on no line is cut.
std::vector<std::string> WrapWords(const std::vector<std::string>& Words, std::size_t Width,
                                   const std::string& Indent);
// The words of a text, split at blanks and line ends.
std::vector<std::string> SplitWords(std::string_view Text);

int UpCaseLetter(int Code);
// Every a..z of a text as A..Z; other characters stay.
std::string UpperCase(std::string Text);

