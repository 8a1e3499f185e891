/*
 * Keeps a grid of character and colour cells with a cursor, and lays key input and timed drawing
 * over it. Console's output methods change the Screen first; the back end gets it when a key is
 * awaited, or now and then during output if it refreshes during work. ReadTypedLine takes its keys
 * through ReadKeyCode, so a break leaves it as an exception, and it uses the screen's scroll count
 * to find echoed characters again. The word helpers at the end do not touch the screen.
 */
#include "console/console.h"

#include <algorithm>
#include <vector>

#include "console/cp437.h"

// ---------------------------------------------------------------- screen model

void Screen::Clear() {
  for (Cell& C : Cells) C = Cell{' ', Attr()};
  Column = Row = 1;
  ++Version;
}

// A target outside the grid is ignored whole, not clamped, so Column and Row always index a valid
// cell.
void Screen::MoveCursor(int NewColumn, int NewRow) {
  if (NewColumn < 1 || NewColumn > Columns || NewRow < 1 || NewRow > Rows) return;
  Column = NewColumn;
  Row = NewRow;
  ++Version;
}

void Screen::ClearToLineEnd() {
  for (int C = Column; C <= Columns; ++C) Cells[(Row - 1) * Columns + (C - 1)] = Cell{' ', Attr()};
  ++Version;
}

// Leaves Version alone: LineEnd, its caller, bumps it. Scrolls must grow here, because
// ReadTypedLine corrects its remembered rows by it.
void Screen::ScrollUp() {
  std::copy(Cells.begin() + Columns, Cells.end(), Cells.begin());
  std::fill(Cells.end() - Columns, Cells.end(), Cell{' ', Attr()});
  ++Scrolls;
}

void Screen::LineEnd() {
  Column = 1;
  if (++Row > Rows) {
    ScrollUp();
    Row = Rows;
  }
  ++Version;
}

void Screen::Write(std::string_view Bytes) {
  for (char B : Bytes) {
    Cells[(Row - 1) * Columns + (Column - 1)] = Cell{static_cast<unsigned char>(B), Attr()};
    // The wrap comes right after column 80 is filled, so a character written at column 80 of row
    // 25 scrolls the screen at once.
    if (++Column > Columns) LineEnd();
  }
  ++Version;
}

void Screen::SetTextColour(int Colour) { Text = Colour & 15; }
void Screen::SetBackgroundColour(int Colour) { Background = Colour & 7; }

std::string Screen::RowBytes(int R) const {
  std::string Out;
  for (int C = 1; C <= Columns; ++C) Out.push_back(static_cast<char>(At(C, R).Char));
  // The explicit length 2 keeps the NUL in the set; a plain literal would end before it and trim
  // spaces only.
  std::size_t End = Out.find_last_not_of(std::string_view(" \0", 2));
  return End == std::string::npos ? std::string() : Out.substr(0, End + 1);
}

std::string Screen::RowText(int R) const { return Cp437ToUtf8(RowBytes(R)); }

std::string ScreenText(const Screen& S, BlankRows Blanks) {
  std::string Out;
  for (int R = 1; R <= Screen::Rows; ++R) {
    const std::string Row = S.RowText(R);
    if (Row.empty() && Blanks == BlankRows::Left) continue;
    Out += Row;
    Out += '\n';
  }
  return Out;
}

int Screen::TopShown(int Lines) const {
  if (Lines >= Rows || Row == 1) return 1;
  if (Row == Rows) return 2;
  for (int C = 1; C <= Columns; ++C)
    if (At(C, Rows).Char != ' ' && At(C, Rows).Char != 0) return 2;
  return 1;
}

// ---------------------------------------------------------------- console operations

void Console::ClearScreen() { S.Clear(); KeepAlive(); }
void Console::MoveCursor(int Column, int Row) { S.MoveCursor(Column, Row); }
void Console::ClearToLineEnd() { S.ClearToLineEnd(); }
void Console::SetTextColour(int Colour) { S.SetTextColour(Colour); }
void Console::SetBackgroundColour(int Colour) { S.SetBackgroundColour(Colour); }

void Console::Write(std::string_view Text) {
  S.Write(Text);
  KeepAlive();
}

void Console::WriteLine(std::string_view Text) {
  S.Write(Text);
  S.LineEnd();
  KeepAlive();
}

void Console::Bell() { Back.Beep(); }

void Console::KeepAlive() {
  if (!Back.RefreshesDuringWork()) return;
  auto Now = std::chrono::steady_clock::now();
  // At most one drawing per 50 ms, so that many small writes do not each pay for a redraw.
  if (Now - LastPresent >= std::chrono::milliseconds(50)) {
    Back.Present(S);
    LastPresent = Now;
  }
}

int Console::ReadKeyCode() {
  bool WasSecond = SecondCodePending;
  Back.Present(S);
  LastPresent = std::chrono::steady_clock::now();
  int Code = Back.ReadCode(S) & 0xFF;
  // Ctrl-C is the break key; as the second code of a key it is just a scan code.
  if (Code == 3 && !WasSecond) throw BreakKey{};
  // A code 0 announces a two-code key, and the next code belongs to it. After 0 the flag is set,
  // so a following 3 is returned rather than thrown, and the flag clears again.
  SecondCodePending = !WasSecond && Code == 0;
  return Code;
}

std::string Console::ReadTypedLine() {
  // Drops the second half of a key whose 0 was already read, which would otherwise be taken as
  // typed text.
  if (SecondCodePending) ReadKeyCode();
  struct Place {
    int Column, Row;
    unsigned long Scrolls;
  };
  std::string Line;
  std::vector<Place> Places;
  auto EraseLast = [&] {
    Place P = Places.back();
    Places.pop_back();
    Line.pop_back();
    // The place was noted before later scrolling moved the text up: a character echoed on row 25
    // followed by one scroll is now on row 24. Below row 1 it has left the screen, so it is
    // removed from Line only.
    long Row = P.Row - static_cast<long>(S.Scrolls - P.Scrolls);
    if (Row < 1) return;
    S.MoveCursor(P.Column, static_cast<int>(Row));
    S.Write(" ");
    S.MoveCursor(P.Column, static_cast<int>(Row));
  };
  for (;;) {
    int Code = ReadKeyCode();
    if (Code == 0) {
      ReadKeyCode();
      continue;
    }
    if (Code == 13) {
      S.LineEnd();
      return Line;
    }
    if (Code == 8) {
      if (!Line.empty()) EraseLast();
      continue;
    }
    if (Code == 27) {
      while (!Line.empty()) EraseLast();
      continue;
    }
    if (Code < 32 || Code == 127 || Line.size() >= TypedLineMax) continue;
    Places.push_back({S.CursorColumn(), S.CursorRow(), S.Scrolls});
    Line.push_back(static_cast<char>(Code));
    S.Write(std::string_view(&Line.back(), 1));
  }
}

void Console::RestoreStartupMode() {
  // The colours come before Clear, which fills the cells with the current attribute.
  S.SetTextColour(7);
  S.SetBackgroundColour(0);
  S.Clear();
  Back.Stop();
}

int UpCaseLetter(int Code) { return Code >= 'a' && Code <= 'z' ? Code - 32 : Code; }

std::string UpperCase(std::string Text) {
  for (char& Ch : Text) Ch = static_cast<char>(UpCaseLetter(static_cast<unsigned char>(Ch)));
  return Text;
}

std::vector<std::string> WrapWords(const std::vector<std::string>& Words, std::size_t Width,
                                   const std::string& Indent) {
  std::vector<std::string> Lines;
  // Never less than 1, or the cutting loop below would remove nothing from a word and not end.
  const std::size_t Room = Width > Indent.size() ? Width - Indent.size() : 1;
  std::string Line;
  for (std::string_view Word : Words) {
    if (!Line.empty() && Line.size() + 1 + Word.size() <= Room) {
      Line += ' ';
      Line += Word;
      continue;
    }
    if (!Line.empty()) Lines.push_back(Indent + Line);
    // With Width 10 and an indent of 2, Room is 8: a word of 20 characters gives lines of 8 and 8,
    // and the last 4 start the next line, where further words may join them.
    while (Word.size() > Room) {
      Lines.push_back(Indent + std::string(Word.substr(0, Room)));
      Word.remove_prefix(Room);
    }
    Line = std::string(Word);
  }
  if (!Line.empty()) Lines.push_back(Indent + Line);
  return Lines;
}

std::vector<std::string> SplitWords(std::string_view Text) {
  std::vector<std::string> Words;
  std::size_t At = 0;
  while ((At = Text.find_first_not_of(" \t\r\n", At)) != std::string_view::npos) {
    std::size_t End = Text.find_first_of(" \t\r\n", At);
    if (End == std::string_view::npos) End = Text.size();
    Words.emplace_back(Text.substr(At, End - At));
    At = End;
  }
  return Words;
}
