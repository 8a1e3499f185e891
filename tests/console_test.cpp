/*
 * Drives the text screen, line input, prompts, match-up screen and word wrapping, and compares
 * what they return and leave on screen. A Rig gets its keys queued before the call that reads
 * them. Tables that drive a Rig or a Screen build a new one for each case, so no key or text
 * carries over. Screen rows and columns count from 1, while the rows taken from a frame are
 * indexed from 0.
 */
#include "console/cp437.h"
#include "console/prompts.h"
#include "helpers.h"

TEST(Screen, WrapsScrollsAndKeepsTheCursorOnScreen) {
  Screen S;
  S.SetBackgroundColour(4);
  S.SetTextColour(15);
  S.Clear();
  S.Write(std::string(85, 'x'));
  EXPECT_EQ(S.RowText(1), std::string(80, 'x'));
  EXPECT_EQ(S.RowText(2), "xxxxx");
  EXPECT_EQ(S.CursorColumn(), 6);
  // Column 81, column 0 and row 26 lie outside the 80 by 25 screen, so the cursor must stay where
  // the 85 characters left it.
  S.MoveCursor(81, 3);
  S.MoveCursor(0, 3);
  S.MoveCursor(3, 26);
  EXPECT_EQ(S.CursorColumn(), 6);
  EXPECT_EQ(S.CursorRow(), 2);
  S.MoveCursor(1, 25);
  S.SetBackgroundColour(1);
  S.Write("bottom");
  S.LineEnd();  // scrolls: the new row is blank in the current colours
  EXPECT_EQ(S.RowText(24), "bottom");
  EXPECT_EQ(S.RowText(1), "xxxxx");
  // An attribute is the background times 16 plus the text colour: 1 * 16 + 15 is 0x1F, while the
  // older row keeps 4 * 16 + 15, 0x4F.
  EXPECT_EQ(S.At(1, 25).Attribute, 0x1F);
  EXPECT_EQ(S.At(1, 1).Attribute, 0x4F);
  EXPECT_EQ(S.CursorRow(), 25);
  // Writing the last cell wraps below row 25 and scrolls too.
  S.MoveCursor(80, 25);
  S.Write("z");
  EXPECT_EQ(S.RowText(24).back(), 'z');
  EXPECT_EQ(S.CursorColumn(), 1);
  EXPECT_EQ(S.CursorRow(), 25);
  S.MoveCursor(5, 10);
  S.Write("abc");
  S.MoveCursor(6, 10);
  S.ClearToLineEnd();
  EXPECT_EQ(S.RowText(10), "    a");
  EXPECT_EQ(S.CursorColumn(), 6);
}

TEST(Screen, EveryByteIsAGlyph) {
  Screen S;
  S.Write(std::string("\x1b[2J\x07\x08\x0d\x0a\x80\xb3\xfe", 11));
  // Escape, bell, backspace, CR and LF must show as glyphs and not act, so eleven bytes fill
  // eleven columns.
  EXPECT_EQ(S.RowText(1), "←[2J•◘♪◙Ç│■");
  EXPECT_EQ(S.CursorColumn(), 12);
  EXPECT_EQ(UnicodeToCp437(U'é'), 0x82);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'q'), 'q');
}

TEST(Console, BellSoundsAndShowsNothing) {
  Rig R;
  R.C.Bell();
  EXPECT_EQ(R.Keys.Beeps, 1);
  EXPECT_EQ(R.C.S.CursorColumn(), 1);
  EXPECT_EQ(R.Row(1), "");
}

TEST(Console, TypedLineEditing) {
  // A 0 starts a key of two codes, so 0, 59 is one key. Code 8 takes back one character and 27 the
  // whole line, but neither may eat into the prompt. The empty line's row is ">" because the row
  // text ends without the trailing blank.
  struct Case {
    std::vector<int> Keys;
    std::string Line, Row;
  } Cases[] = {
      {{'a', 'b', 'c', 13}, "abc", "> abc"},
      {{'a', 'b', 8, 'c', 13}, "ac", "> ac"},
      {{8, 'a', 13}, "a", "> a"},
      {{'a', 'b', 27, 'c', 13}, "c", "> c"},
      {{'a', 0, 59, 0, 75, 'b', 13}, "ab", "> ab"},  // keys without a character do nothing
      {{'a', 1, 7, 127, 'b', 13}, "ab", "> ab"},
      {{0x82, 13}, "\x82", "> é"},
      {{13}, "", ">"},
  };
  for (const Case& K : Cases) {
    Rig R;
    for (int Code : K.Keys) R.Key(Code);
    R.C.Write("> ");
    EXPECT_EQ(R.C.ReadTypedLine(), K.Line);
    EXPECT_EQ(R.Row(1), K.Row);
    EXPECT_EQ(R.C.S.CursorRow(), 2);
    EXPECT_EQ(R.C.S.CursorColumn(), 1);
  }
}

TEST(Console, TypedLineLimitAndWrapAndPendingCode) {
  Rig R;
  R.Type(std::string(130, 'x') + "\r");
  R.C.Write(std::string(70, '-'));
  EXPECT_EQ(R.C.ReadTypedLine(), std::string(126, 'x'));
  // The 70 dashes leave 10 columns on row 1, so the 126 characters kept fall as 10 + 80 + 36.
  EXPECT_EQ(R.Row(2), std::string(80, 'x'));
  EXPECT_EQ(R.Row(3), std::string(36, 'x'));
  // Backspace over the wrap point goes back to row 1.
  Rig B;
  // Two columns are left on row 1: a and b go there, c and d on row 2, and the third backspace has
  // to remove b across the wrap.
  B.C.Write(std::string(78, '-'));
  B.Type("abcd");
  B.Key(8);
  B.Key(8);
  B.Key(8);
  B.Type("\r");
  EXPECT_EQ(B.C.ReadTypedLine(), "a");
  EXPECT_EQ(B.Row(1), std::string(78, '-') + "a");
  EXPECT_EQ(B.Row(2), "");
  // A second code left pending by a single read is dropped.
  Rig P;
  P.Key(0);
  P.Key('q');
  P.Type("ok\r");
  EXPECT_EQ(P.C.ReadKeyCode(), 0);
  EXPECT_EQ(P.C.ReadTypedLine(), "ok");
}

TEST(Prompts, HitAnyKeyTakesAWholeKey) {
  Rig R;
  R.Key(0);
  R.Key(59);
  R.Key('x');
  R.C.WriteLine("done");
  HitAnyKey(R.C);
  EXPECT_EQ(R.Row(1), "done");
  EXPECT_EQ(R.Row(2), "");
  EXPECT_EQ(R.Row(3), "  Hit any key to continue ...");
  EXPECT_EQ(R.C.S.CursorRow(), 5);
  // The x must still be waiting: 0 and 59 were taken together as one key, and nothing after them.
  EXPECT_EQ(R.C.ReadKeyCode(), 'x');
  // A second code already waiting is taken at once.
  Rig W;
  W.Key(0);
  W.Key(72);
  W.Key('y');
  EXPECT_EQ(W.C.ReadKeyCode(), 0);
  HitAnyKey(W.C);
  EXPECT_EQ(W.C.ReadKeyCode(), 'y');
}

TEST(Prompts, AskYesNoReplies) {
  const std::pair<const char*, bool> Cases[] = {{"y", true},   {"Yes", true}, {"yes please", true}, {"n", false},
                                                {"No", false}, {" y", false}, {"", false}};
  for (auto [Reply, Yes] : Cases) {
    Rig R;
    // A stale answer shows that even an empty reply overwrites it.
    R.P.Answer = "previous";
    R.Type(std::string(Reply) + "\r");
    EXPECT_EQ(AskYesNo(R.C, R.P.Answer, "  Sure? "), Yes) << Reply;
    EXPECT_EQ(R.P.Answer, Reply);
    EXPECT_EQ(R.Row(1), *Reply ? "  Sure? " + std::string(Reply) : "  Sure?");
  }
}

TEST(MatchUp, ScreenLayout) {
  // From game 1 the hint names the previous round, from a later game the same round. Round 1, game
  // 1 has nothing to return to, so its hint is empty even with Escape true.
  struct Case {
    int Round, Game;
    bool Escape;
    std::string Hint;
    int CursorColumn, CursorRow;
  } Cases[] = {
      {3, 1, true, "     Hit escape to return to game 1 of round 2.", 1, 21},
      {3, 4, true, "     Hit escape to return to game 1 of round 3.", 1, 21},
      {1, 1, true, "", 6, 20},
      {2, 5, false, "", 6, 20},
  };
  for (const Case& K : Cases) {
    Rig R;
    R.Type("1");
    std::string Name(40, 'N');
    EXPECT_EQ(ChooseWinner(R.C, Name, K.Round, K.Game, "Alpha", "Beta", K.Escape), "Alpha");
    auto Rows = FrameRows(R.Keys.Frames.back());
    EXPECT_EQ(Rows[4], std::string(23, ' ') + "Player: " + std::string(32, 'N'));
    EXPECT_EQ(Rows[6], std::string(23, ' ') + "Round: " + std::to_string(K.Round) + "     Game: " + std::to_string(K.Game));
    EXPECT_EQ(Rows[11], std::string(15, ' ') + "Alpha" + std::string(19, ' ') + "Beta");
    EXPECT_EQ(Rows[17], "     Choose the first team by hitting either the \"1\" or \",\" key.");
    EXPECT_EQ(Rows[18], "     Choose the second team by hitting either the \"2\" or \".\" key.");
    EXPECT_EQ(Rows[19], K.Hint);
    EXPECT_EQ(R.C.S.CursorColumn(), K.CursorColumn);
    EXPECT_EQ(R.C.S.CursorRow(), K.CursorRow);
  }
  Rig Empty;
  Empty.Type(".");
  // An empty player name leaves out the "Player:" label too, and choosing a team with an empty
  // name returns that empty name.
  EXPECT_EQ(ChooseWinner(Empty.C, "", 1, 1, "A", "", false), "");
  EXPECT_EQ(Empty.Row(5), "");
}

TEST(MatchUp, OnlyTheFourChoiceKeysChoose) {
  // Alt-N, Alt-M, Alt-Z and Alt-C send second codes equal to "1", "2", "," and ".".
  Rig R;
  // Were a second code read as a key of its own, 49 would choose "A" at once and the "B" expected
  // below would fail.
  for (int Scan : {49, 50, 44, 46}) {
    R.Key(0);
    R.Key(Scan);
  }
  R.Type("x3 \r");
  R.Key(27);  // not allowed here
  R.Type(".");
  EXPECT_EQ(ChooseWinner(R.C, "", 1, 1, "A", "B", false), "B");
  Rig E;
  E.Key(27);
  EXPECT_EQ(ChooseWinner(E.C, "P", 1, 1, "A", "B", true), EscapeMarker);
  Rig K;
  K.Type(",");
  EXPECT_EQ(ChooseWinner(K.C, "P", 1, 1, "A", "B", true), "A");
}

TEST(Screen, TwentyFourRowsShowTheRowsThatHoldTheCursor) {
  struct Case {
    int CursorRow;
    bool LastRowHoldsText;
    int Lines;
    int Top;
  };
  const Case Cases[] = {
      {1, true, 24, 1},    // the cursor on row 1: rows 1..24 even if row 25 holds text
      {25, false, 24, 2},  // on row 25: rows 2..25
      {12, false, 24, 1},  // either window holds it: row 25 empty, so 1..24
      {12, true, 24, 2},   // row 25 holds text, row 1 (mostly empty) goes
      {24, true, 24, 2},
      {25, true, 25, 1},   // a screen of 25 rows or more shows them all
      {25, true, 40, 1},
  };
  for (const Case& K : Cases) {
    Screen S;
    S.Clear();
    if (K.LastRowHoldsText) {
      S.MoveCursor(3, 25);
      S.Write("x");
    }
    // Moved after the write, which would otherwise leave the cursor on row 25.
    S.MoveCursor(1, K.CursorRow);
    EXPECT_EQ(S.TopShown(K.Lines), K.Top) << K.CursorRow << " " << K.LastRowHoldsText << " " << K.Lines;
  }
}

TEST(Console, WordsWrapAtWordBoundaries) {
  // Width includes the indent of two: "aaaa bbbb" needs 11 columns, so it fits a width of 11 and
  // splits at 10. At width 7 a long word is cut into pieces of 5, and its remainder "kl" shares a
  // line with the next word.
  struct Case {
    std::string Text;
    std::size_t Width;
    std::vector<std::string> Lines;
  };
  const std::vector<Case> Cases = {
      {"", 78, {}},
      {"one", 10, {"  one"}},
      {"  blanks \t and\r\nline ends  ", 78, {"  blanks and line ends"}},
      {"aaaa bbbb cccc", 11, {"  aaaa bbbb", "  cccc"}},  // exactly full, then the next word
      {"aaaa bbbb cccc", 10, {"  aaaa", "  bbbb", "  cccc"}},
      {"abcdefghijkl xy", 7, {"  abcde", "  fghij", "  kl xy"}},  // too long for any line: cut
      {"printer or class does not exist", 20, {"  printer or class", "  does not exist"}},
  };
  for (const Case& K : Cases) EXPECT_EQ(WrapWords(SplitWords(K.Text), K.Width, "  "), K.Lines) << K.Text;
}
