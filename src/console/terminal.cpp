#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>

#include "console/backends.h"
#include "console/cp437.h"
#include "base/io.h"

namespace {

// Scan codes of Alt with a letter, as the DOS keyboard gives them.
int AltLetterScanCode(int Letter) {
  static const char* Rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const int Starts[] = {16, 30, 44};
  Letter = UpCaseLetter(Letter);
  for (int R = 0; R < 3; ++R)
    for (int I = 0; Rows[R][I]; ++I)
      if (Rows[R][I] == Letter) return Starts[R] + I;
  return -1;
}

int KeypadScanCode(int Key) {
  if (Key >= KEY_F(1) && Key <= KEY_F(10)) return 59 + (Key - KEY_F(1));
  switch (Key) {
    case KEY_F(11): return 133;
    case KEY_F(12): return 134;
    case KEY_HOME: return 71;
    case KEY_UP: return 72;
    case KEY_PPAGE: return 73;
    case KEY_LEFT: return 75;
    case KEY_RIGHT: return 77;
    case KEY_END: return 79;
    case KEY_DOWN: return 80;
    case KEY_NPAGE: return 81;
    case KEY_IC: return 82;
    case KEY_DC: return 83;
    case KEY_BTAB: return 15;
    default: return -1;
  }
}

// DOS colour numbers have blue and red the other way round from curses.
int CursesColour(int Dos) { return (Dos & ~5) | ((Dos & 1) << 2) | ((Dos & 4) >> 2); }

// The rest of an escape sequence that curses did not know: never typed as keys.
void SwallowSequence(bool ControlSequence) {
  wtimeout(stdscr, 10);
  wint_t Ch;
  while (wget_wch(stdscr, &Ch) == OK) {
    if (!ControlSequence || (Ch >= 0x40 && Ch <= 0x7E)) break;
  }
}

}  // namespace

std::string TerminalProblem() {
  const char* Type = std::getenv("TERM");
  if (!Type || !*Type) return "cannot show the screen: TERM is not set; set it to this terminal's type (e.g. xterm-256color)";
  int Error = 0;
  if (setupterm(Type, 0, &Error) != OK)
    return "cannot show the screen: the terminal type \"" + std::string(Type) +
           "\" is unknown; set TERM to this terminal's type (e.g. xterm-256color)";
  const char* Place = tigetstr("cup");
  const bool CanPlace = Place && Place != reinterpret_cast<char*>(-1) && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  if (!CanPlace)
    return "cannot show the screen: a \"" + std::string(Type) +
           "\" terminal cannot place the cursor; use a full-screen terminal (e.g. TERM=xterm-256color)";
  return "";
}

TerminalBackend::TerminalBackend() {
  std::setlocale(LC_ALL, "");
  if (!std::getenv("ESCDELAY")) set_escdelay(25);
  // With standard output redirected the screen still goes to the terminal of the keyboard.
  std::FILE* Out = stdout;
  if (!::isatty(1)) {
    Tty = std::fopen("/dev/tty", "w");
    if (!Tty && ::ttyname(0)) Tty = std::fopen(::ttyname(0), "w");
    if (Tty) Out = Tty;
  }
  if (!newterm(nullptr, Out, stdin)) throw RuntimeError(ENOTTY);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // NO_COLOR: the terminal's own foreground and background, no colour pairs, no bold.
  const char* NoColour = std::getenv("NO_COLOR");
  if (has_colors() && !(NoColour && *NoColour)) {
    start_color();
    if (COLORS >= 16) PairMode = 16;
    else if (COLORS >= 8) PairMode = 8;
    PairOf.fill(0);
  }
  cbreak();  // until the first key wait
  InstallStopHandlers();
  Active = true;
}

TerminalBackend::~TerminalBackend() { Stop(); }

void TerminalBackend::Stop() {
  if (!Active) return;
  Active = false;
  endwin();
  if (Tty) std::fflush(Tty);
}

void TerminalBackend::Beep() { beep(); }

// Colour pairs are made as the attributes first appear: the screens use only a few, so
// even a terminal with few pairs shows them all.
int TerminalBackend::ColourPair(int Attribute, int& Extra) {
  const int Fore = Attribute & 15;
  const int Back = (Attribute >> 4) & 7;
  Extra = PairMode == 8 && Fore >= 8 ? A_BOLD : 0;
  if (PairMode == 0) return 0;
  int& Pair = PairOf[static_cast<std::size_t>(Attribute & 0x7F)];
  if (Pair == 0 && NextPair < COLOR_PAIRS) {
    Pair = NextPair++;
    init_pair(static_cast<short>(Pair), static_cast<short>(CursesColour(PairMode == 16 ? Fore : Fore & 7)),
              static_cast<short>(CursesColour(Back)));
  }
  return Pair;
}

// 80x24 shows 24 rows of the screen; anything smaller gets the notice.
bool TerminalBackend::TooSmall() { return LINES < Screen::Rows - 1 || COLS < Screen::Columns; }

void TerminalBackend::Draw(const Screen& S) {
  if (TooSmall()) {
    erase();
    mvaddstr(0, 0, "TAMBRIX needs a terminal");
    mvaddstr(1, 0, "of at least 80 columns");
    mvaddstr(2, 0, "by 24 rows. Please make");
    mvaddstr(3, 0, "this one larger.");
    refresh();
    Small = true;
    return;
  }
  if (Small) {
    erase();
    Small = false;
  }
  const int Top = S.TopShown(LINES);
  for (int R = Top; R <= Screen::Rows && R - Top < LINES; ++R)
    for (int C = 1; C <= Screen::Columns; ++C) {
      const Cell& Cl = S.At(C, R);
      int Extra;
      int Pair = ColourPair(Cl.Attribute, Extra);
      wchar_t Glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(Cl.Char)), 0};
      cchar_t Out;
      setcchar(&Out, Glyph, static_cast<attr_t>(Extra), static_cast<short>(Pair), nullptr);
      mvadd_wch(R - Top, C - 1, &Out);  // the bottom-right cell returns an error, as expected
    }
  move(S.CursorRow() - Top, S.CursorColumn() - 1);
  refresh();
}

void TerminalBackend::Present(const Screen& S) {
  if (!Active || S.Version == Shown) return;
  Shown = S.Version;
  Draw(S);
}

int TerminalBackend::ReadCode(const Screen& S) {
  if (!Queue.empty()) {
    int Code = Queue.front();
    Queue.pop_front();
    return Code;
  }
  for (;;) {
    int Code = NextCode(S);
    // A key typed under the size notice was typed blind: it is thrown away, but the break
    // key still ends the run.
    if (!Small || Code == 3) return Code;
    Queue.clear();
  }
}

int TerminalBackend::NextCode(const Screen& S) {
  // Raw only while a key is awaited: during work Ctrl-C reaches the program as SIGINT,
  // so the break key stops long work as the signals do.
  struct KeyWait {
    KeyWait() { raw(); }
    ~KeyWait() { cbreak(); }
  } Waiting;
  for (;;) {
    ThrowIfStopRequested();
    wtimeout(stdscr, 100);
    wint_t Key;
    int Kind = wget_wch(stdscr, &Key);
    if (Kind == ERR) continue;
    if (Kind == KEY_CODE_YES) {
      if (Key == KEY_RESIZE) {
        // What was typed before the screen came back was typed blind.
        if (Small && !TooSmall()) flushinp();
        Shown = ~0UL;
        Present(S);
        continue;
      }
      if (Key == KEY_BACKSPACE) return 8;
      if (Key == KEY_ENTER) return 13;
      int Scan = KeypadScanCode(static_cast<int>(Key));
      if (Scan < 0) continue;  // unknown keys are swallowed
      Queue.push_back(Scan);
      return 0;
    }
    if (Key == 27) {
      // Escape followed at once by a character is Alt with that character.
      wtimeout(stdscr, 0);
      wint_t Next;
      int NextKind = wget_wch(stdscr, &Next);
      if (NextKind == ERR) return 27;
      if (NextKind == KEY_CODE_YES) {
        // Escape, then a key curses decoded (or a resize): both count, Escape first.
        ungetch(static_cast<int>(Next));
        return 27;
      }
      if (Next == 27) {
        Queue.push_back(27);
        return 27;
      }
      if (Next == '[' || Next == 'O') {
        SwallowSequence(Next == '[');
        continue;
      }
      int Scan = -1;
      if (Next >= '1' && Next <= '9') Scan = 120 + static_cast<int>(Next - '1');
      else if (Next == '0') Scan = 129;
      else if (Next < 128) Scan = AltLetterScanCode(static_cast<int>(Next));
      if (Scan < 0) continue;
      Queue.push_back(Scan);
      return 0;
    }
    if (Key == 26) {
      // Raw mode keeps Ctrl-Z from the terminal driver: suspend as a shell user expects.
      // curses gives the terminal back while stopped and repaints on fg.
      std::raise(SIGTSTP);
      Shown = ~0UL;
      Present(S);
      continue;
    }
    if (Key == 127 || Key == 8) return 8;
    if (Key == '\n') return 13;
    if (Key < 128) return static_cast<int>(Key);
    int Byte = UnicodeToCp437(static_cast<char32_t>(Key));
    if (Byte >= 0) return Byte;
  }
}
