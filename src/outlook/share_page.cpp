/*
 * Renders a SharePage as one HTML document and hands it to a sink in pieces. WriteSharePage drives
 * the work from top to bottom: it first scans the entries to learn which columns and sections are
 * needed, then writes the head, the standings, the bracket drawing, the chart of chances and the
 * players' picks into a PageOut buffer. Text from the pool is escaped on its way into that buffer,
 * while strings sent through its << operators go out as they are. PickMarker works out which names
 * can still fill each slot, and PickItems turns its answers into ready-made list items, so it must
 * be built after the marker and not outlive it. Rounds and games count from 1 throughout, with
 * round 0 standing for the field of 64.
 */
#include "outlook/share_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "console/cp437.h"

namespace {

// Every byte of code page 437 as the UTF-8 of its glyph, HTML-escaped once for all uses:
// text, quoted attributes and SVG text alike.
struct EscapeTable {
  // Indexed by the unsigned value of the byte; a plain char may be negative, so callers cast
  // before they look up.
  std::array<std::string, 256> Text;
  EscapeTable() {
    for (int B = 0; B < 256; ++B) {
      switch (B) {
        case '&': Text[B] = "&amp;"; break;
        case '<': Text[B] = "&lt;"; break;
        case '>': Text[B] = "&gt;"; break;
        case '"': Text[B] = "&quot;"; break;
        case '\'': Text[B] = "&#39;"; break;
        default: AppendUtf8(Text[B], Cp437ToUnicode(static_cast<unsigned char>(B)));
      }
    }
  }
};

// Built on the first call and kept from then on, so callers may hold the reference and the 256
// strings are made once.
const EscapeTable& Escapes() {
  static const EscapeTable Table;
  return Table;
}

// Appends UTF-8 text escaped for HTML; a byte that is not part of valid UTF-8 becomes U+FFFD.
void AppendHtmlUtf8(std::string& Out, std::string_view Text) {
  std::size_t I = 0;
  while (I < Text.size()) {
    const unsigned char B = static_cast<unsigned char>(Text[I]);
    if (B < 0x80) {
      // Control bytes other than tab and newline have no place in a title, so each turns into one
      // space and the length in characters is kept.
      if (B < 0x20 && B != '\t' && B != '\n') {
        Out += ' ';
      } else {
        Out += Escapes().Text[B];
      }
      ++I;
      continue;
    }
    const std::size_t Length = B >= 0xF0 && B < 0xF5 ? 4 : B >= 0xE0 ? 3 : B >= 0xC2 && B < 0xE0 ? 2 : 0;
    // The length is checked before the loop reads ahead, so a sequence cut off at the end of Text
    // is refused without reading past it. The loop then wants the top bits 10 on each following
    // byte.
    bool Valid = Length > 0 && I + Length <= Text.size();
    for (std::size_t K = 1; Valid && K < Length; ++K) Valid = (static_cast<unsigned char>(Text[I + K]) & 0xC0) == 0x80;
    if (Valid && Length == 3) {
      const unsigned char C = static_cast<unsigned char>(Text[I + 1]);
      // E0 followed by a byte below A0 is an overlong form of a shorter sequence, and ED followed
      // by A0 or more encodes a surrogate; neither is valid UTF-8 although the bit patterns fit.
      Valid = !(B == 0xE0 && C < 0xA0) && !(B == 0xED && C >= 0xA0);
    }
    if (Valid && Length == 4) {
      const unsigned char C = static_cast<unsigned char>(Text[I + 1]);
      // F0 followed by a byte below 90 is overlong, and F4 followed by 90 or more lies above
      // U+10FFFF, the last code point.
      Valid = !(B == 0xF0 && C < 0x90) && !(B == 0xF4 && C >= 0x90);
    }
    if (Valid) {
      Out.append(Text.substr(I, Length));
      I += Length;
    } else {
      Out += "\xEF\xBF\xBD";
      // Steps over one byte, not the whole expected length, so that good text after a broken lead
      // byte survives: E2 28 gives U+FFFD and then "(".
      ++I;
    }
  }
}

// A whole number with its thousands grouped: 32,768.
std::string Grouped(std::uint64_t Value) {
  std::string Digits = std::to_string(Value), Out;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0) Out += ',';
    Out += Digits[I];
  }
  return Out;
}

std::string SignedGrouped(std::int64_t Value) {
  if (Value >= 0) return Grouped(static_cast<std::uint64_t>(Value));
  // The negation is done in unsigned arithmetic, where it is defined even for the smallest
  // int64_t, whose positive value does not fit the signed type. -1500 comes out as a minus sign
  // and "1,500".
  return "\xE2\x88\x92" + Grouped(0 - static_cast<std::uint64_t>(Value));  // a real minus sign
}

// A fraction as a percentage to one decimal; a small chance that is not nil never shows as 0.
std::string Percent(double Fraction) {
  if (Fraction <= 0) return "0%";
  if (Fraction >= 1) return "100%";
  // One decimal would turn 0.0004 into "0.0%" and 0.9996 into "100.0%", which would read as
  // impossible and certain. The signs are written as entities because callers put the result into
  // the page without escaping it.
  if (Fraction < 0.0005) return "&lt;0.1%";
  if (Fraction > 0.9995) return "&gt;99.9%";
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f%%", Fraction * 100);
  return Text;
}

std::string Fixed(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f", Value);
  return Text;
}

// Indexed by round number, so the entry at 6 heads the column with the single pick for the
// champion.
const char* const RoundNames[7] = {"Field", "Round 1", "Round 2", "Round 3", "Round 4", "Semi-finals", "Champion"};

// The page goes out in pieces of about a mebibyte.
class PageOut {
 public:
  // Room beyond Limit is reserved because Step looks at the size between pieces, when the buffer
  // may already have passed the limit. The sink is held by reference and must outlive this object.
  explicit PageOut(const ShareSink& Sink) : Sink(Sink) { Buffer.reserve(Limit + 64 * 1024); }
  // Sends the tail of the page, which is usually shorter than Limit and so is not sent by Step.
  ~PageOut() { Flush(); }
  // Appends Piece unescaped: it must already be HTML. Names in code page 437 go through Name
  // instead.
  PageOut& operator<<(std::string_view Piece) {
    Buffer.append(Piece);
    return *this;
  }
  // Without this overload a character such as '.' would convert to long long and be printed as a
  // number.
  PageOut& operator<<(char Piece) {
    Buffer.push_back(Piece);
    return *this;
  }
  // An int or a std::uint64_t converts equally well to char and to long long, which makes the call
  // ambiguous; callers therefore cast, or use L.
  PageOut& operator<<(long long Value) {
    Buffer.append(std::to_string(Value));
    return *this;
  }
  PageOut& Name(std::string_view Cp437) {
    AppendHtmlCp437(Buffer, Cp437);
    return *this;
  }
  // Lets PickItems::Append write straight into the buffer without a temporary string for each
  // pick.
  std::string& Text() { return Buffer; }
  // Call between pieces of the page: hands a full buffer on.
  void Step() {
    if (Buffer.size() >= Limit) Flush();
  }
  void Flush() {
    // The sink gets a view of Buffer that is good for the length of the call, since the buffer is
    // cleared right after. An empty buffer makes no call.
    if (!Buffer.empty()) Sink(Buffer);
    Buffer.clear();
  }

 private:
  static constexpr std::size_t Limit = 1 << 20;
  const ShareSink& Sink;
  std::string Buffer;
};

long long L(std::uint64_t Value) { return static_cast<long long>(Value); }

// The class names here are tied to the code below: the status classes are the texts of
// ShareStatusText, and c, w and p come from MarkClass. On narrow screens a table row becomes a
// grid with the name on a line of its own; hiding the two .x columns, ties and finish, leaves
// points, max, status, wins and share for the five columns beside the rank. A column added to the
// standings needs a change there too.
const char* const Style = R"(:root{color-scheme:light}
*{box-sizing:border-box}
body{margin:0 auto;max-width:1320px;padding:12px 16px;font:15px/1.45 system-ui,sans-serif;color:#1b1f24;background:#f5f6f8}
h1{font-size:1.7em;margin:.1em 0 .2em;overflow-wrap:anywhere}
h2{font-size:1.25em;margin:1.4em 0 .5em;padding-bottom:.2em;border-bottom:2px solid #cfd5dd}
p{margin:.3em 0}
.meta,.method,.note{color:#46505c}
.method,.note{font-size:.9em}
nav{margin:.6em 0}
nav a{margin-right:1.2em}
a{color:#1f4fa8}
table{border-collapse:collapse;width:100%;background:#fff;font-variant-numeric:tabular-nums}
th,td{padding:.35em .5em;text-align:right;border-bottom:1px solid #e2e6eb;vertical-align:top}
th{background:#e8ecf1;font-weight:600}
th.n,td.n{text-align:left;overflow-wrap:anywhere;width:40%}
tbody tr:nth-child(even){background:#f9fafb}
tr:target{outline:2px solid #1f4fa8}
td small{display:block;color:#5b6470;font-size:.78em;white-space:nowrap}
.alive{color:#116329;font-weight:600}
.tie-only{color:#8a5a00;font-weight:600}
.out{color:#7b838d}
.unknown{color:#6e40c9;font-style:italic}
.bk{overflow-x:auto;background:#fff;border:1px solid #dde2e8}
svg{display:block;width:100%;height:auto}
.bk svg{min-width:1180px}
svg text{font:10.5px system-ui,sans-serif;fill:#1b1f24}
svg .h{font-weight:600;fill:#46505c}
svg .l{fill:#98a1ab}
svg .ch{font-size:13px;font-weight:700}
svg path{stroke:#8a939e;fill:none;stroke-width:1}
.chart{max-width:760px;background:#fff;border:1px solid #dde2e8}
.chart rect{fill:#3b6fd4}
.chart .e{stroke:#1b1f24;stroke-width:1.5}
.chart text{font-size:12px}
.legend span{margin-right:1.2em;white-space:nowrap}
details{background:#fff;border:1px solid #d5dae1;border-radius:4px;margin:.35em 0}
details:target{outline:2px solid #1f4fa8}
summary{cursor:pointer;padding:.45em .7em;overflow-wrap:anywhere}
summary span{color:#46505c;font-size:.9em;margin-left:.5em}
.pk{display:grid;grid-template-columns:repeat(6,minmax(0,1fr));gap:.2em 1em;padding:.3em .7em .6em;font-size:.85em}
.pk h3{margin:.2em 0;font-size:1em}
.pk ol{list-style:none;margin:0;padding:0}
.pk li{overflow-wrap:anywhere}
.c{color:#116329;font-weight:600}
.w{color:#b42318;text-decoration:line-through}
.p{color:#1f4fa8;font-style:italic}
footer{margin:2em 0 1em;color:#6b7480;font-size:.85em}
@media (max-width:640px){body{padding:8px;font-size:13px}
table,thead,tbody{display:block}
tr{display:grid;grid-template-columns:3em repeat(5,minmax(0,1fr));border-bottom:1px solid #e2e6eb}
th{font-size:.9em}
thead tr{background:#e8ecf1}
th,td{border:none;padding:.15em .25em}
th.n,td.n{width:auto;grid-column:2/-1}
tr>:nth-child(3){grid-column-start:2}
td small{white-space:normal}
.x{display:none}
.pk{grid-template-columns:repeat(2,minmax(0,1fr))}}
@media print{body{background:#fff;color:#000;max-width:none;padding:0;font-size:11pt}nav,.back{display:none}th{background:none;border-bottom:1.5px solid #000}tbody tr:nth-child(even){background:none}a{color:#000;text-decoration:none}#bracket{break-before:page;break-after:page;page:wide}.bk{border:none;overflow:visible}.bk svg{min-width:0}.chart,details{border-color:#888;break-inside:avoid}.chart rect{fill:#555}}
@page wide{size:landscape}
)";

// The official bracket: the regions of slots 1-32 on the left, 33-64 on the right, the
// champion in the middle; a game not yet played is an empty line.
void WriteBracketSvg(PageOut& Out, const SharePage& Page) {
  // Thirteen columns: rounds 0 to 5 on the left, the champion in column 6, and rounds 5 to 0 on
  // the right. With these sizes the drawing is 6 * 2 + 13 * 120 = 1572 units wide.
  constexpr double RowH = 18, ColW = 120, Top = 34, Gap = 26, Margin = 6;
  constexpr double Width = Margin * 2 + 13 * ColW;
  std::array<std::array<double, 65>, 7> Y{};
  for (int S = 1; S <= 64; ++S) {
    // The row within a side, so slots 1 and 33 share a height. Slot 1 lies at 34 + 0.5 * 18 = 43,
    // and slot 17 at 34 + 16.5 * 18 + 26 = 357, past the gap between the two regions.
    const int J = (S - 1) % 32;
    Y[0][S] = Top + (J + 0.5) * RowH + (J >= 16 ? Gap : 0);
  }
  // A winner's line lies midway between the lines of its two feeders, slots 2S - 1 and 2S of the
  // round before, so the rounds must be worked out in rising order. Slots 1 and 2 at 43 and 61 put
  // game 1 at 52.
  for (int R = 1; R <= 6; ++R)
    for (int S = 1; S <= GamesInRound(R); ++S) Y[R][S] = (Y[R - 1][2 * S - 1] + Y[R - 1][2 * S]) / 2;
  const double Height = Top + 32 * RowH + Gap + 12;
  // Both finalists have this height, as the two sides are mirror images; the champion's line is
  // raised above it by three and a half rows.
  const double Middle = Y[5][1];
  const double ChampY = Middle - 3.5 * RowH;

  // The %g format drops trailing zeros, so 52.0 is written as 52 and the path data stays short.
  auto Num = [](double V) {
    char T[24];
    std::snprintf(T, sizeof T, "%g", V);
    return std::string(T);
  };
  Out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << Num(Width) << ' ' << Num(Height)
      << "\" role=\"img\" aria-label=\"The official bracket\">\n";
  // The lines: one under every slot, one joining the two teams of every game.
  std::string D;
  for (int R = 0; R <= 5; ++R) {
    const int Side = GamesInRound(R) / 2;
    for (int S = 1; S <= GamesInRound(R); ++S) {
      const bool Left = S <= Side;
      // The right side mirrors the left: round 1 is in column 1 on the left and column 11 on the
      // right. The same formula places the names further down, and the two must agree.
      const double X = Margin + (Left ? R : 12 - R) * ColW;
      D += "M" + Num(X) + " " + Num(Y[R][S]) + "h" + Num(ColW);
      if (R > 0) {
        // The upright stands at the outer edge of the winner's line, where the feeders' lines end:
        // the left edge on the left side, the right edge on the right.
        const double Join = Left ? X : X + ColW;
        D += "M" + Num(Join) + " " + Num(Y[R - 1][2 * S - 1]) + "V" + Num(Y[R - 1][2 * S]);
      }
    }
  }
  const double CX = Margin + 6 * ColW;
  // A bracket over the middle column: up from the end of the left finalist's line, across as the
  // champion's line, and down to the start of the right finalist's.
  D += "M" + Num(CX) + " " + Num(Middle) + "V" + Num(ChampY) + "h" + Num(ColW) + "V" + Num(Middle);
  Out << "<path d=\"" << D << "\"/>\n";
  for (int Region = 0; Region < 4; ++Region) {
    const bool Left = Region < 2;
    // Regions 1 and 3 start at the top of their side, 2 and 4 sixteen rows and a gap lower. The
    // headings stand 14 units above that, at 20 and 334.
    const double Y0 = Top + (Region % 2) * (16 * RowH + Gap) - 14;
    Out << "<text class=\"h\" x=\"" << Num(Left ? Margin + 2 : Width - Margin - 2) << "\" y=\"" << Num(Y0) << '"'
        << (Left ? "" : " text-anchor=\"end\"") << ">Region " << static_cast<long long>(Region + 1) << "</text>\n";
  }
  // The names: a team that lost a recorded game is greyed.
  for (int R = 0; R <= 5; ++R) {
    const int Side = GamesInRound(R) / 2;
    for (int S = 1; S <= GamesInRound(R); ++S) {
      const std::string& Team = Page.Official[R][S];
      if (Team.empty()) continue;
      const bool Left = S <= Side;
      const double X = Margin + (Left ? R : 12 - R) * ColW;
      // The game of the next round this slot plays in: slots 1 and 2 meet in game 1, slots 3 and 4
      // in game 2. R stops at 5, so R + 1 stays within the bracket's last round.
      const int Game = (S + 1) / 2;
      const std::string& Winner = Page.Official[R + 1][Game];
      // A game counts as decided when its round is recorded, even if the winner's name is empty,
      // or when a name stands there ahead of the recorded rounds. Until then neither team is
      // greyed.
      const bool Decided = R + 1 <= Page.Round || !Winner.empty();
      // Of two teams of one name, the first is taken as the winner.
      const bool Won = Winner == Team && (S % 2 == 1 || Page.Official[R][S - 1] != Team);
      Out << "<text x=\"" << Num(Left ? X + 3 : X + ColW - 3) << "\" y=\"" << Num(Y[R][S] - 4) << '"'
          << (Left ? "" : " text-anchor=\"end\"") << (Decided && !Won ? " class=\"l\"" : "") << '>';
      Out.Name(Team) << "</text>\n";
    }
  }
  Out << "<text class=\"h\" x=\"" << Num(CX + ColW / 2) << "\" y=\"" << Num(ChampY - 24)
      << "\" text-anchor=\"middle\">Champion</text>\n";
  if (!Page.Official[6][1].empty()) {
    Out << "<text class=\"ch\" x=\"" << Num(CX + ColW / 2) << "\" y=\"" << Num(ChampY - 5) << "\" text-anchor=\"middle\">";
    Out.Name(Page.Official[6][1]) << "</text>\n";
  }
  Out << "</svg>\n";
}

// The chances as bars, the largest expected share of first place first.
void WriteChancesChart(PageOut& Out, const SharePage& Page) {
  constexpr std::size_t Most = 30;
  std::vector<const ShareEntry*> Ranked;
  // Leaving out entries without chances also lets the sort and the loops below dereference Chances
  // without a test. The pointers refer into Page.Entries, so nothing is copied.
  for (const ShareEntry& E : Page.Entries)
    if (E.Chances && E.Chances->Share > 0) Ranked.push_back(&E);
  // Equal shares fall back to the chance of finishing first alone; entries equal in both keep
  // their standings order because the sort is stable.
  std::stable_sort(Ranked.begin(), Ranked.end(), [](const ShareEntry* A, const ShareEntry* B) {
    if (A->Chances->Share != B->Chances->Share) return A->Chances->Share > B->Chances->Share;
    return A->Chances->Wins > B->Chances->Wins;
  });
  // Must be taken before the list is cut: with 45 ranked entries, 30 are drawn and 15 are reported
  // under the chart.
  const std::size_t More = Ranked.size() > Most ? Ranked.size() - Most : 0;
  Ranked.resize(std::min(Ranked.size(), Most));
  double Top = 0;
  for (const ShareEntry* E : Ranked) {
    // The scale covers the upper ends of the intervals as well as the shares, so their lines stay
    // within BarW. If the top share is 0.40 and its interval reaches 0.45, that bar is 300 * 0.40
    // / 0.45 = 266.7 wide and the line ends at 300.
    Top = std::max(Top, E->Chances->Share);
    if (E->Chances->ShareInterval) Top = std::max(Top, E->Chances->ShareInterval->High);
  }
  if (Top <= 0) Top = 1;
  constexpr double RowH = 24, LabelW = 230, BarW = 300, Width = 620;
  const double Height = RowH * static_cast<double>(Ranked.size()) + 8;
  Out << "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << Fixed(Width) << ' ' << Fixed(Height)
      << "\" role=\"img\" aria-label=\"Expected share of first place\">\n";
  double Y = 4;
  for (const ShareEntry* E : Ranked) {
    const ShareChances& C = *E->Chances;
    // A long name is cut to the width of its label.
    constexpr std::size_t LabelMax = 32;
    // The whole name in the group's label; its text may be cut.
    Out << "<g aria-label=\"";
    Out.Name(E->Name) << ' ' << Percent(C.Share) << "\"><text x=\"" << Fixed(LabelW - 6) << "\" y=\"" << Fixed(Y + 16)
                      << "\" text-anchor=\"end\">";
    // The cut is made on the raw bytes, one per character in code page 437, before escaping;
    // cutting afterwards could split an entity or a UTF-8 sequence.
    Out.Name(std::string_view(E->Name).substr(0, LabelMax)) << (E->Name.size() > LabelMax ? "\xE2\x80\xA6" : "") << "</text>";
    // At least one unit wide, so that a tiny share still shows a bar.
    Out << "<rect x=\"" << Fixed(LabelW) << "\" y=\"" << Fixed(Y + 4) << "\" width=\"" << Fixed(std::max(1.0, BarW * C.Share / Top))
        << "\" height=\"" << Fixed(RowH - 8) << "\"/>";
    if (C.ShareInterval)
      Out << "<path class=\"e\" d=\"M" << Fixed(LabelW + BarW * C.ShareInterval->Low / Top) << ' ' << Fixed(Y + 12) << 'H'
          << Fixed(LabelW + BarW * C.ShareInterval->High / Top) << "\"/>";
    Out << "<text x=\"" << Fixed(LabelW + BarW * C.Share / Top + 8) << "\" y=\"" << Fixed(Y + 16) << "\">" << Percent(C.Share)
        << "</text></g>\n";
    Y += RowH;
  }
  Out << "</svg>\n";
  if (More > 0) Out << "<p class=\"note\">and " << Grouped(More) << " more with a smaller chance.</p>\n";
}

// Both arrays are indexed by the value of PickMark, so their order must follow that enum: correct,
// wrong, possible. The legend above the players' brackets uses the same indexes.
const char* const MarkText[3] = {"\xE2\x9C\x93 ", "\xE2\x9C\x97 ", "\xE2\x97\x8B "};  // check, cross, ring
const char* const MarkClass[3] = {"c", "w", "p"};

// Every pick that is right or still possible is one of its slot's names, and nearly every
// wrong one a team of the field: their list items are made once for the page.
class PickItems {
 public:
  PickItems(const PickMarker& Marker, const Bracket& Official) : Marker(Marker) {
    // The items are stored in the order of Marker.Names, which lets the place that Mark reports
    // serve as an index into them.
    for (int R = 1; R <= 6; ++R)
      for (int G = 1; G <= GamesInRound(R); ++G)
        for (std::string_view Name : Marker.Names(R, G)) Items[R][G].push_back(Item(Marker.IsPlayed(R, G) ? PickMark::Correct : PickMark::Possible, Name));
    // The keys are views of the names in Official, which must outlive this object. For two teams
    // of one name the first item stays, and the second would have the same text.
    for (int S = 1; S <= 64; ++S) Wrong.emplace(Official[0][S], Item(PickMark::Wrong, Official[0][S]));
  }
  void Append(std::string& Out, int R, int G, std::string_view PickLine) const {
    int Place;
    // Mark sets Place on every path, so it needs no starting value.
    const PickMark M = Marker.Mark(R, G, PickLine, Place);
    if (Place >= 0) {
      Out += Items[R][G][static_cast<std::size_t>(Place)];
      return;
    }
    // Trimmed the same way as in Mark, so that the lookup and the text shown use the name that was
    // compared.
    const std::string_view Pick = Unquoted(PickLine.substr(0, TeamNameMax));
    const auto Known = Wrong.find(Pick);
    // Reached only with a place of -1, so M is Wrong here. A name that is not in the field gets
    // its item made afresh.
    Out += Known != Wrong.end() ? Known->second : Item(M, Pick);
  }

 private:
  static std::string Item(PickMark M, std::string_view Name) {
    const int K = static_cast<int>(M);
    std::string Text = std::string("<li class=\"") + MarkClass[K] + "\">" + MarkText[K];
    AppendHtmlCp437(Text, Name);
    return Text + "</li>";
  }
  const PickMarker& Marker;
  std::array<std::array<std::vector<std::string>, 65>, 7> Items;
  std::unordered_map<std::string_view, std::string> Wrong;
};

// E must hold exactly 63 picks, which WriteSharePage checks beforehand: Line runs on through the
// 32, 16, 8, 4, 2 and 1 games without a bounds test.
void WritePlayerBracket(PageOut& Out, const ShareEntry& E, const PickItems& Items) {
  // Anchors are built from Index, not Rank, because tied entries share a rank and an id must be
  // unique in the page. The details element opens and closes without script.
  Out << "<details id=\"e" << L(E.Index) << "\"><summary><b>" << L(E.Rank) << ".</b> ";
  Out.Name(E.Name) << "<span>" << SignedGrouped(E.Points) << " points, at most " << SignedGrouped(E.MaxPossible) << ", "
                   << ShareStatusText(E.Status) << "</span></summary>\n<div class=\"pk\">";
  std::size_t Line = 0;
  for (int R = 1; R <= 6; ++R) {
    Out << "<div><h3>" << RoundNames[R] << "</h3><ol>";
    for (int G = 1; G <= GamesInRound(R); ++G, ++Line) Items.Append(Out.Text(), R, G, E.Picks[Line]);
    Out << "</ol></div>";
  }
  Out << "</div>\n<p class=\"back\"><a href=\"#r" << L(E.Index) << "\">Back to the standings</a></p></details>\n";
}

// Machine selects the ISO 8601 form for the datetime attribute, otherwise the form for readers.
// Both are in UTC, so the page does not depend on the time zone of the computer that makes it.
std::string MadeAtText(std::time_t When, bool Machine) {
  std::tm Parts{};
  gmtime_r(&When, &Parts);
  char Text[40];
  std::strftime(Text, sizeof Text, Machine ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M UTC", &Parts);
  return Text;
}

}  // namespace

void AppendHtmlCp437(std::string& Out, std::string_view Bytes) {
  const EscapeTable& Table = Escapes();
  std::size_t Plain = 0;  // start of a run of bytes that stand for themselves
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    const unsigned char B = static_cast<unsigned char>(Bytes[I]);
    // Printable ASCII is the same in code page 437 and UTF-8, so such bytes are left to be copied
    // as a run. For "A&B" the loop stops at the ampersand, appends "A" and its entity, and sets
    // Plain to 2; the line after the loop then adds "B".
    if (B >= ' ' && B < 127 && B != '&' && B != '<' && B != '>' && B != '"' && B != '\'') continue;
    Out.append(Bytes.substr(Plain, I - Plain));
    Out += Table.Text[B];
    Plain = I + 1;
  }
  // Plain is at most the size of Bytes, so substr stays in range and gives an empty run when the
  // last byte was escaped or there were none.
  Out.append(Bytes.substr(Plain));
}

// Works from the field upwards, as each open game draws on the lists of the round before. The
// lists hold views into Official, so that bracket must outlive the marker and stay unchanged.
PickMarker::PickMarker(const Bracket& Official, int Round) {
  for (int S = 1; S <= 64; ++S) Possible[0][S] = {Official[0][S]};
  for (int R = 1; R <= 6; ++R) {
    for (int G = 1; G <= GamesInRound(R); ++G) {
      // A name set beyond the recorded rounds counts as played too, so it closes the slot to other
      // teams and narrows the later rounds.
      Played[R][G] = R <= Round || !Official[R][G].empty();
      auto& Here = Possible[R][G];
      if (Played[R][G]) {
        Here = {Official[R][G]};
        continue;
      }
      // An open game can be won by whoever can still reach either feeder: game 5 draws on slots 9
      // and 10 of the round before. Names are kept once, so two teams of one name share a place.
      for (int From : {2 * G - 1, 2 * G})
        for (std::string_view Name : Possible[R - 1][From])
          if (std::find(Here.begin(), Here.end(), Name) == Here.end()) Here.push_back(Name);
    }
  }
}

PickMark PickMarker::Mark(int RoundNumber, int Game, std::string_view PickLine) const {
  int Place;
  return Mark(RoundNumber, Game, PickLine, Place);
}

PickMark PickMarker::Mark(int RoundNumber, int Game, std::string_view PickLine, int& Place) const {
  // Compared as the standings compare it: the first 19 characters, less one quote at each end.
  const std::string_view Pick = Unquoted(PickLine.substr(0, TeamNameMax));
  const auto& Here = Possible[RoundNumber][Game];
  const auto At = std::find(Here.begin(), Here.end(), Pick);
  Place = At == Here.end() ? -1 : static_cast<int>(At - Here.begin());
  // A pick is wrong as soon as its team can no longer get there, even if the game itself is still
  // open: a champion pick beaten in round 1 is marked wrong in all later rounds too.
  if (Place < 0) return PickMark::Wrong;
  return Played[RoundNumber][Game] ? PickMark::Correct : PickMark::Possible;
}

ShareSink StreamSink(std::ostream& Stream) {
  // The stream is captured by reference and must outlive the returned sink.
  return [&Stream](std::string_view Piece) { Stream.write(Piece.data(), static_cast<std::streamsize>(Piece.size())); };
}

void WriteSharePage(const SharePage& Page, std::ostream& Stream) {
  // The temporary sink lives until this call returns, which covers the last flush in PageOut's
  // destructor.
  WriteSharePage(Page, StreamSink(Stream));
}

void WriteSharePage(const SharePage& Page, const ShareSink& Sink) {
  // The rest of the page is sent when Out is destroyed, so the sink has the whole page only once
  // this function has returned.
  PageOut Out(Sink);
  bool HasChances = false, HasIntervals = false;
  // The table head is written before the rows, so whether one entry has chances must be known
  // first. One such entry is enough to give the whole table the extra columns.
  for (const ShareEntry& E : Page.Entries) {
    if (!E.Chances) continue;
    HasChances = true;
    HasIntervals = HasIntervals || E.Chances->WinsInterval || E.Chances->ShareInterval;
  }
  // Stays true only if the brackets are wanted and at least one entry has a full set of 63 picks;
  // links, legend and sections below depend on it.
  bool HasBrackets = !Page.BracketsLeftOut;
  if (HasBrackets) {
    HasBrackets = false;
    for (const ShareEntry& E : Page.Entries) HasBrackets = HasBrackets || E.Picks.size() == 63;
  }

  std::string Title;
  // Escaped once and used twice, in the title element and in the heading. The title is UTF-8,
  // unlike the names, hence the separate function.
  AppendHtmlUtf8(Title, Page.Title);
  Out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         // A second guard behind the escaping: no script may run and nothing may be fetched.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "img-src data:; base-uri 'none'; form-action 'none'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"tambrix-outlook\">\n<title>"
      << Title << "</title>\n<style>\n" << Style << "</style>\n</head>\n<body>\n<header>\n<h1>" << Title << "</h1>\n";
  Out << "<p class=\"meta\">";
  if (Page.Round <= 0)
    Out << "No round played yet";
  else if (Page.Round >= 6)
    Out << "After the final";
  else
    Out << "After round " << static_cast<long long>(Page.Round) << " of 6";
  Out << " &middot; " << static_cast<long long>(Page.GamesLeft) << (Page.GamesLeft == 1 ? " game" : " games") << " left &middot; "
      << Grouped(Page.Entries.size()) << (Page.Entries.size() == 1 ? " entry" : " entries") << " &middot; made <time datetime=\""
      << MadeAtText(Page.MadeAt, true) << "\">" << MadeAtText(Page.MadeAt, false) << "</time></p>\n";
  Out << "<p class=\"meta\">Points for a correct pick, rounds 1 to 6: ";
  for (std::size_t R = 0; R < 6; ++R) Out << (R ? ", " : "") << SignedGrouped(Page.Weights[R]);
  Out << "</p>\n";
  if (!Page.Assumed.empty()) {
    Out << "<p class=\"meta\"><b>What if:</b> this page takes as won, though not yet recorded: ";
    for (std::size_t I = 0; I < Page.Assumed.size(); ++I) {
      if (I) Out << ", ";
      Out.Name(Page.Assumed[I]);
    }
    Out << ". Points and ranks are those of the recorded rounds; max, status and chances count these wins.</p>\n";
  }
  Out << "<nav><a href=\"#standings\">Standings</a><a href=\"#bracket\">Bracket</a>";
  // The link is written under the same condition as the section it points to, so it does not lead
  // nowhere.
  if (HasChances) Out << "<a href=\"#chances\">Chances</a>";
  Out << "<a href=\"#players\">Players</a></nav>\n</header>\n<main>\n";

  // The standings.
  Out << "<section id=\"standings\">\n<h2>Standings</h2>\n<table>\n<thead><tr><th>Rank</th><th class=\"n\">Name</th>"
         "<th>Points</th><th>Max</th><th>Status</th>";
  if (HasChances) Out << "<th>Wins</th><th class=\"x\">Ties</th><th>Share</th><th class=\"x\">Finish</th>";
  Out << "</tr></thead>\n<tbody>\n";
  for (const ShareEntry& E : Page.Entries) {
    const char* Status = ShareStatusText(E.Status);
    Out << "<tr id=\"r" << L(E.Index) << "\"><td>" << L(E.Rank) << "</td><td class=\"n\">";
    // The same test as in the loop that writes the brackets, so a name is a link only if its
    // target exists.
    if (HasBrackets && E.Picks.size() == 63) {
      Out << "<a href=\"#e" << L(E.Index) << "\">";
      Out.Name(E.Name) << "</a>";
    } else {
      Out.Name(E.Name);
    }
    // The status text doubles as the CSS class that colours the cell.
    Out << "</td><td>" << SignedGrouped(E.Points) << "</td><td>" << SignedGrouped(E.MaxPossible) << "</td><td class=\"" << Status
        << "\">" << Status << "</td>";
    if (HasChances) {
      if (E.Chances) {
        const ShareChances& C = *E.Chances;
        auto Range = [&](const std::optional<ShareRange>& I) {
          if (I) Out << "<small>" << Percent(I->Low) << "&ndash;" << Percent(I->High) << "</small>";
        };
        Out << "<td>" << Percent(C.Wins);
        Range(C.WinsInterval);
        Out << "</td><td class=\"x\">" << Percent(C.Ties) << "</td><td>" << Percent(C.Share);
        Range(C.ShareInterval);
        Out << "</td><td class=\"x\">" << L(C.BestFinish) << "&ndash;" << L(C.WorstFinish) << "</td>";
      } else {
        // Four empty cells keep this row in line with the others when only some entries have
        // chances.
        Out << "<td></td><td class=\"x\"></td><td></td><td class=\"x\"></td>";
      }
    }
    Out << "</tr>\n";
    // Checked after each row, so a long table leaves in pieces instead of growing in memory.
    Out.Step();
  }
  Out << "</tbody>\n</table>\n<p class=\"method\">";
  switch (Page.Method.Type) {
    case ShareMethod::Kind::Exact:
      Out << "Chances: exact, over all " << Grouped(Page.Method.Count) << (Page.Method.Count == 1 ? " outcome" : " outcomes")
          << " of the games left" << (Page.Rated ? ", each weighed by its odds from the team ratings." : ".");
      break;
    case ShareMethod::Kind::Sample:
      Out << "Chances: estimated from " << Grouped(Page.Method.Count) << " sampled outcomes"
          << (Page.Rated ? " drawn by the odds of the team ratings" : "") << ", seed " << Grouped(Page.Method.Seed) << '.';
      if (HasIntervals) Out << " The range under a figure is its 95% interval.";
      break;
    case ShareMethod::Kind::None: Out << "Chances were not worked out for this page."; break;
  }
  Out << "</p>\n<p class=\"method\">Max: the most points still within reach. Status: <span class=\"alive\">alive</span> can finish "
         "first alone, <span class=\"tie-only\">tie-only</span> can only share first place, <span class=\"out\">out</span> "
         "cannot finish first.";
  if (HasChances)
    Out << " Wins: first alone; ties: first, shared; share: the expected part of first place (a tie for first splits it); "
           "finish: the best and the worst rank still possible.";
  Out << "</p>\n</section>\n";
  Out.Step();

  Out << "<section id=\"bracket\">\n<h2>The official bracket</h2>\n<div class=\"bk\">\n";
  WriteBracketSvg(Out, Page);
  Out << "</div>\n</section>\n";

  if (HasChances) {
    Out << "<section id=\"chances\">\n<h2>Chances to win</h2>\n<p class=\"note\">The expected share of first place, "
           "highest first.</p>\n";
    WriteChancesChart(Out, Page);
    Out << "</section>\n";
  }

  Out << "<section id=\"players\">\n<h2>Each player's bracket</h2>\n";
  // Two reasons for having no brackets get two notes: left out because of the size of the pool, or
  // no entry with a full set of picks.
  if (Page.BracketsLeftOut) {
    Out << "<p class=\"note\">The players' brackets are left out of this page: the pool has more than "
        << Grouped(ShareBracketsLimit) << " entries. Make the page with --brackets to have them.</p>\n";
  } else if (!HasBrackets) {
    Out << "<p class=\"note\">The players' brackets are not on this page.</p>\n";
  } else {
    Out << "<p class=\"legend\"><span class=\"c\">" << MarkText[0] << "correct</span><span class=\"w\">" << MarkText[1]
        << "wrong</span><span class=\"p\">" << MarkText[2] << "still possible</span> Open a name to see the picks.</p>\n";
    // Both are built once and shared by all the entries. Items keeps a reference to Marker, so
    // Marker must be declared first.
    const PickMarker Marker(Page.Official, Page.Round);
    const PickItems Items(Marker, Page.Official);
    for (const ShareEntry& E : Page.Entries) {
      if (E.Picks.size() != 63) continue;
      WritePlayerBracket(Out, E, Items);
      Out.Step();
    }
  }
  Out << "</section>\n</main>\n<footer>Made by tambrix-outlook. This page holds everything it shows: "
         "it needs no network and runs no script.</footer>\n</body>\n</html>\n";
}

std::string SharePageHtml(const SharePage& Page) {
  std::ostringstream Text;
  // Holds the whole page in memory, unlike the versions that write to a sink or a stream.
  WriteSharePage(Page, Text);
  return Text.str();
}
