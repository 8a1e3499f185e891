// The page to share: escaping, code page 437, the marks on the picks, the brackets left
// out of a large pool, and what the standings and the method line say.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/text_file.h"
#include "helpers.h"
#include "outlook/csv_table.h"
#include "outlook/share_page.h"

namespace {

// The test field "Team 01".."Team 64"; rounds 1..Played won by the first team of each game.
Bracket FirstTeamBracket(int Played) {
  Bracket B;
  for (int S = 1; S <= 64; ++S) B[0][S] = std::string("Team ") + (S < 10 ? "0" : "") + std::to_string(S);
  for (int R = 1; R <= Played; ++R)
    for (int G = 1; G <= GamesInRound(R); ++G) B[R][G] = B[R - 1][2 * G - 1];
  return B;
}

// A consistent bracket of picks: Second chooses, for each game in file order, the second team.
std::vector<std::string> Picks(const Bracket& Field, bool (*Second)(int Round, int Game)) {
  Bracket P;
  P[0] = Field[0];
  std::vector<std::string> Lines;
  for (int R = 1; R <= 6; ++R)
    for (int G = 1; G <= GamesInRound(R); ++G) {
      P[R][G] = P[R - 1][2 * G - 1 + (Second(R, G) ? 1 : 0)];
      Lines.push_back(P[R][G]);
    }
  return Lines;
}

bool AlwaysFirst(int, int) { return false; }
bool AlwaysSecond(int, int) { return true; }
bool SecondInFirstGame(int R, int G) { return R == 1 && G == 1; }

ShareEntry Entry(std::uint64_t Index, std::string Name, std::int64_t Points) {
  ShareEntry E;
  E.Index = Index;
  E.Name = std::move(Name);
  E.Points = Points;
  E.Rank = Index;
  E.MaxPossible = Points + 10;
  E.Status = ShareStatus::Alive;
  return E;
}

SharePage BasePage(int Played) {
  SharePage Page;
  Page.Title = "Office pool";
  Page.Round = Played;
  Page.MadeAt = 1798761600;  // 2027-01-01 00:00 UTC
  Page.Weights = {1, 2, 4, 8, 16, 32};
  Page.Official = FirstTeamBracket(Played);
  for (int R = Played + 1; R <= 6; ++R) Page.GamesLeft += GamesInRound(R);
  return Page;
}

std::size_t Count(const std::string& Text, const std::string& Needle) {
  std::size_t N = 0;
  for (std::size_t At = Text.find(Needle); At != std::string::npos; At = Text.find(Needle, At + Needle.size())) ++N;
  return N;
}

// The text between the first Open after From and the Close after it.
std::string Between(const std::string& Text, const std::string& From, const std::string& Close) {
  const std::size_t Start = Text.find(From);
  if (Start == std::string::npos) return "";
  const std::size_t End = Text.find(Close, Start);
  return Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
}

// Every tag of the page: none that runs or fetches, no handler, no source, links only within the page.
void ExpectNothingRunsOrLoads(const std::string& Html) {
  const std::regex Tag(R"re(<([a-zA-Z][a-zA-Z0-9]*)([^>]*)>)re"), Attribute(R"re(([^\s=/]+)(?:="([^"]*)")?)re");
  std::size_t Tags = 0;
  for (auto T = std::sregex_iterator(Html.begin(), Html.end(), Tag); T != std::sregex_iterator(); ++T, ++Tags) {
    const std::string Name = (*T)[1], Rest = (*T)[2];
    for (const char* Bad : {"script", "img", "iframe", "object", "embed", "link", "base", "form", "image", "use", "foreignObject"})
      EXPECT_NE(Name, Bad);
    for (auto A = std::sregex_iterator(Rest.begin(), Rest.end(), Attribute); A != std::sregex_iterator(); ++A) {
      const std::string Key = (*A)[1], Value = (*A)[2];
      EXPECT_NE(Key.substr(0, 2), "on") << Key;
      EXPECT_NE(Key, "src");
      if (Key == "href") {
        EXPECT_EQ(Value.substr(0, 1), "#") << Value;
      }
      if (Key == "xmlns") {
        EXPECT_EQ(Value, "http://www.w3.org/2000/svg");
      }
      EXPECT_EQ(Value.find('<'), std::string::npos);
    }
  }
  EXPECT_GT(Tags, 100u);
  EXPECT_EQ(Html.find("url("), std::string::npos);
  EXPECT_EQ(Html.find("@import"), std::string::npos);
}

TEST(SharePage, HostileNamesAreTextEverywhereTheyAreWritten) {
  struct Case {
    std::string Name, Escaped;
  };
  const std::vector<Case> Cases = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"</script><script>alert(1)</script>", "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"Ann\" & 'Bo' [12]", "&quot;Ann&quot; &amp; &#39;Bo&#39; [12]"},
      {"x\" onmouseover=\"alert(1)", "x&quot; onmouseover=&quot;alert(1)"},
      {"</text></svg><svg onload=alert(1)>", "&lt;/text&gt;&lt;/svg&gt;&lt;svg onload=alert(1)&gt;"},
  };
  SharePage Page = BasePage(2);
  Page.Official[0][1] = "<b>A&\"B\"</b>";  // a team: the SVG text and the picks
  Page.Official[1][1] = Page.Official[0][1];
  Page.Official[2][1] = Page.Official[0][1];
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    ShareEntry E = Entry(I + 1, Cases[I].Name, 10);
    E.Chances = ShareChances{0.2, 0, 0.2, 1, 5, {}, {}};
    E.Picks = Picks(Page.Official, AlwaysFirst);
    Page.Entries.push_back(E);
  }
  Page.Title = "<script>x</script> & Co";
  Page.Method = {ShareMethod::Kind::Exact, 1024, 0};
  const std::string Html = SharePageHtml(Page);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Html.find(C.Name), std::string::npos);
    // The standings cell, the chart's label and its text, the bracket's summary.
    EXPECT_NE(Html.find(">" + C.Escaped + "</a></td>"), std::string::npos);
    EXPECT_NE(Html.find("<g aria-label=\"" + C.Escaped + " 20.0%\">"), std::string::npos);
    std::string Label;  // the chart's text holds the first 32 characters
    AppendHtmlCp437(Label, C.Name.substr(0, 32));
    EXPECT_NE(Html.find("text-anchor=\"end\">" + Label), std::string::npos);
    EXPECT_NE(Html.find("</b> " + C.Escaped + "<span>"), std::string::npos);
  }
  const std::string Team = "&lt;b&gt;A&amp;&quot;B&quot;&lt;/b&gt;";
  EXPECT_EQ(Html.find("<b>A&"), std::string::npos);
  EXPECT_NE(Html.find(">" + Team + "</text>"), std::string::npos);  // the official bracket
  EXPECT_NE(Html.find("<li class=\"c\">\u2713 " + Team + "</li>"), std::string::npos);
  EXPECT_NE(Html.find("<title>&lt;script&gt;x&lt;/script&gt; &amp; Co</title>"), std::string::npos);
  // Nothing in the page runs or fetches.
  EXPECT_EQ(Html.find("<script"), std::string::npos);
  EXPECT_EQ(Html.find("<img"), std::string::npos);
  ExpectNothingRunsOrLoads(Html);
  EXPECT_NE(Html.find("content=\"default-src 'none'; style-src 'unsafe-inline';"), std::string::npos);
}

TEST(SharePage, Cp437BytesBecomeTheirCharacters) {
  struct Case {
    std::string Bytes, Utf8;
  };
  const std::vector<Case> Cases = {
      {"Ren\x82" "e", "Ren\u00e9e"},
      {"\x9a" "ber \xe1", "\u00dcber \u00df"},
      {"smile \x01 \x03", "smile \u263a \u2665"},
      {"box \xc9\xcd\xbb", "box \u2554\u2550\u2557"},
      {"\x1b[31mred", "\u2190[31mred"},  // an escape byte is its glyph, not a control
      {"pi \xe3 \xf1 \xfd", "pi \u03c0 \u00b1 \u00b2"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Utf8);
    std::string Out;
    AppendHtmlCp437(Out, C.Bytes);
    EXPECT_EQ(Out, C.Utf8);
  }
  SharePage Page = BasePage(1);
  Page.Official[0][2] = "Caf\x82 \x01";
  Page.Entries.push_back(Entry(1, "Ren\x82" "e \x01", 3));
  const std::string Html = SharePageHtml(Page);
  EXPECT_NE(Html.find("<td class=\"n\">Ren\u00e9e \u263a</td>"), std::string::npos);
  EXPECT_NE(Html.find(">Caf\u00e9 \u263a</text>"), std::string::npos);
  EXPECT_EQ(Html.find('\x01'), std::string::npos);
  EXPECT_EQ(Html.find('\x82'), std::string::npos);
}

TEST(SharePage, PickMarks) {
  // After round 1: the first team of every game won. Twins: slots 1 and 3 share a name.
  Bracket Official = FirstTeamBracket(1);
  Official[0][3] = "Twin";
  Official[0][1] = "Twin";
  Official[1][1] = "Twin";
  Official[1][2] = "Team 04";
  const PickMarker Marker(Official, 1);
  struct Case {
    int Round, Game;
    std::string Pick;
    PickMark Mark;
  };
  const std::vector<Case> Cases = {
      {1, 3, "Team 05", PickMark::Correct},
      {1, 3, "Team 06", PickMark::Wrong},
      {1, 3, "\"Team 05\"", PickMark::Correct},           // quotes go as the standings take them off
      {1, 3, "team 05", PickMark::Wrong},                 // case counts
      {1, 3, "Team 05 and a long tail", PickMark::Wrong},  // 19 characters "Team 05 and a long "
      {2, 2, "Team 05", PickMark::Possible},
      {2, 2, "Team 07", PickMark::Possible},
      {2, 2, "Team 06", PickMark::Wrong},  // lost in round 1
      {2, 2, "Team 01", PickMark::Wrong},  // never in that game
      {2, 1, "Twin", PickMark::Possible},  // one of the twins is still in
      {6, 1, "Team 63", PickMark::Possible},
      {6, 1, "Team 64", PickMark::Wrong},
      {5, 2, "Team 09", PickMark::Wrong},  // the other half of the bracket
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Pick + " in round " + std::to_string(C.Round) + " game " + std::to_string(C.Game));
    EXPECT_EQ(Marker.Mark(C.Round, C.Game, C.Pick), C.Mark);
  }
  // A game recorded beyond the last whole round (a round in progress) counts as played.
  Bracket Partial = FirstTeamBracket(1);
  Partial[2][1] = "Team 03";
  const PickMarker PartialMarker(Partial, 1);
  EXPECT_EQ(PartialMarker.Mark(2, 1, "Team 03"), PickMark::Correct);
  EXPECT_EQ(PartialMarker.Mark(2, 1, "Team 01"), PickMark::Wrong);
  EXPECT_EQ(PartialMarker.Mark(3, 1, "Team 01"), PickMark::Wrong);
  EXPECT_EQ(PartialMarker.Mark(3, 1, "Team 03"), PickMark::Possible);
}

TEST(SharePage, EachPlayersBracketShowsItsMarks) {
  struct Case {
    bool (*Second)(int, int);
    std::size_t Correct, Wrong, Possible;
  };
  // After round 1, won by every first team: 32 games decided, 31 still open.
  const std::vector<Case> Cases = {
      {AlwaysFirst, 32, 0, 31},
      {AlwaysSecond, 0, 63, 0},
      {SecondInFirstGame, 31, 6, 26},  // the wrong team 02 all the way to the title
  };
  SharePage Page = BasePage(1);
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    Page.Entries.push_back(Entry(I + 1, "Player " + std::to_string(I + 1), 0));
    Page.Entries.back().Picks = Picks(Page.Official, Cases[I].Second);
  }
  const std::string Html = SharePageHtml(Page);
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    SCOPED_TRACE(I);
    const std::string Id = std::to_string(I + 1);
    const std::string Block = Between(Html, "<details id=\"e" + Id + "\">", "</details>");
    ASSERT_FALSE(Block.empty());
    EXPECT_EQ(Count(Block, "<li class=\"c\">\u2713 "), Cases[I].Correct);
    EXPECT_EQ(Count(Block, "<li class=\"w\">\u2717 "), Cases[I].Wrong);
    EXPECT_EQ(Count(Block, "<li class=\"p\">\u25cb "), Cases[I].Possible);
    // Reached from the standings row and back.
    EXPECT_NE(Html.find("<tr id=\"r" + Id + "\"><td>" + Id + "</td><td class=\"n\"><a href=\"#e" + Id + "\">"), std::string::npos);
    EXPECT_NE(Block.find("<a href=\"#r" + Id + "\">"), std::string::npos);
  }
  // The picks stand in file order: round 1 game 1 first, the champion last.
  const std::string First = Between(Html, "<details id=\"e1\">", "</details>");
  EXPECT_LT(First.find("Round 1</h3><ol><li class=\"c\">\u2713 Team 01</li><li class=\"c\">\u2713 Team 03</li>"), First.size());
  EXPECT_LT(First.find("Champion</h3><ol><li class=\"p\">\u25cb Team 01</li></ol>"), First.size());
}

TEST(SharePage, BracketsLeftOutOfVeryLargePools) {
  EXPECT_FALSE(ShareLeavesOutBrackets(ShareBracketsLimit, false));
  EXPECT_TRUE(ShareLeavesOutBrackets(ShareBracketsLimit + 1, false));
  EXPECT_FALSE(ShareLeavesOutBrackets(ShareBracketsLimit + 1, true));
  SharePage Page = BasePage(3);
  const std::vector<std::string> Lines = Picks(Page.Official, AlwaysFirst);
  for (std::size_t I = 0; I <= ShareBracketsLimit; ++I) {
    Page.Entries.push_back(Entry(I + 1, "P" + std::to_string(I + 1), 5));
    Page.Entries.back().Picks = Lines;
  }
  for (bool Asked : {false, true}) {
    SCOPED_TRACE(Asked);
    Page.BracketsLeftOut = ShareLeavesOutBrackets(Page.Entries.size(), Asked);
    const std::string Html = SharePageHtml(Page);
    EXPECT_EQ(Count(Html, "<tr id=\"r"), Page.Entries.size());
    EXPECT_EQ(Count(Html, "<details id=\"e"), Asked ? Page.Entries.size() : 0);
    EXPECT_EQ(Count(Html, "<a href=\"#e"), Asked ? Page.Entries.size() : 0);
    EXPECT_EQ(Html.find("The players' brackets are left out of this page: the pool has more than 10,000 entries.") != std::string::npos,
              !Asked);
  }
}

TEST(SharePage, StandingsRowsAndTheMethodLine) {
  SharePage Page = BasePage(4);
  ShareEntry A = Entry(7, "Ann", 120);
  A.Rank = 1;
  A.MaxPossible = 1234567;
  A.Chances = ShareChances{0.25, 0.125, 0.3, 1, 3, ShareRange{0.2, 0.3}, ShareRange{0.25, 0.375}};
  ShareEntry B = Entry(2, "Bo", -40);
  B.Rank = 2;
  B.MaxPossible = -8;
  B.Status = ShareStatus::TieOnly;
  B.Chances = ShareChances{0, 0.00001, 0.000005, 1, 2, {}, {}};
  ShareEntry C = Entry(3, "Cy", -40);
  C.Rank = 2;
  C.Status = ShareStatus::Unknown;
  Page.Entries = {A, B, C};
  struct Case {
    ShareMethod Method;
    std::string Line;
  };
  const std::vector<Case> Cases = {
      {{ShareMethod::Kind::Exact, 32768, 0}, "Chances: exact, over all 32,768 outcomes of the games left."},
      {{ShareMethod::Kind::Sample, 1000000, 42},
       "Chances: estimated from 1,000,000 sampled outcomes, seed 42. The range under a figure is its 95% interval."},
      {{ShareMethod::Kind::None, 0, 0}, "Chances were not worked out for this page."},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Line);
    Page.Method = K.Method;
    const std::string Html = SharePageHtml(Page);
    EXPECT_NE(Html.find("<p class=\"method\">" + K.Line + "</p>"), std::string::npos);
    EXPECT_NE(Html.find("<tr id=\"r7\"><td>1</td><td class=\"n\">Ann</td><td>120</td><td>1,234,567</td><td class=\"alive\">alive</td>"
                        "<td>25.0%<small>20.0%&ndash;30.0%</small></td><td class=\"x\">12.5%</td>"
                        "<td>30.0%<small>25.0%&ndash;37.5%</small></td><td class=\"x\">1&ndash;3</td></tr>"),
              std::string::npos);
    EXPECT_NE(Html.find("<tr id=\"r2\"><td>2</td><td class=\"n\">Bo</td><td>\u221240</td><td>\u22128</td>"
                        "<td class=\"tie-only\">tie-only</td><td>0%</td><td class=\"x\">&lt;0.1%</td><td>&lt;0.1%</td>"),
              std::string::npos);
    EXPECT_NE(Html.find("<td class=\"unknown\">unknown</td><td></td><td class=\"x\"></td><td></td><td class=\"x\"></td></tr>"),
              std::string::npos);
    // Standings order is the order given; the chart puts the largest share first and leaves out
    // the entries without a chance.
    EXPECT_LT(Html.find("<tr id=\"r7\">"), Html.find("<tr id=\"r2\">"));
    EXPECT_LT(Html.find("<tr id=\"r2\">"), Html.find("<tr id=\"r3\">"));
    EXPECT_LT(Html.find("<g aria-label=\"Ann "), Html.find("<g aria-label=\"Bo "));
    EXPECT_EQ(Html.find("<g aria-label=\"Cy "), std::string::npos);
  }
  const std::string Html = SharePageHtml(Page);
  EXPECT_NE(Html.find("After round 4 of 6 &middot; 3 games left &middot; 3 entries &middot; made "
                      "<time datetime=\"2027-01-01T00:00:00Z\">2027-01-01 00:00 UTC</time>"),
            std::string::npos);
  EXPECT_NE(Html.find("rounds 1 to 6: 1, 2, 4, 8, 16, 32</p>"), std::string::npos);
}

TEST(SharePage, OfficialBracketShowsEachRoundsWinnersAndEmptyGames) {
  for (int Played = 0; Played <= 6; ++Played) {
    SCOPED_TRACE(Played);
    SharePage Page = BasePage(Played);
    const std::string Svg = Between(SharePageHtml(Page), "<section id=\"bracket\">", "</section>");
    // Every team of the field, and each winner once more for every round it won.
    std::size_t Names = 0;
    for (int R = 0; R <= std::min(Played, 5); ++R) Names += static_cast<std::size_t>(GamesInRound(R));
    if (Played == 6) ++Names;  // the champion, in the middle
    EXPECT_EQ(Count(Svg, ">Team "), Names);
    // Every team that lost a recorded game is greyed.
    std::size_t Losers = 0;
    for (int R = 1; R <= Played; ++R) Losers += static_cast<std::size_t>(GamesInRound(R));
    EXPECT_EQ(Count(Svg, "class=\"l\">Team "), Losers);
    EXPECT_EQ(Svg.find("class=\"ch\"") != std::string::npos, Played == 6);
    for (int Region = 1; Region <= 4; ++Region) EXPECT_NE(Svg.find(">Region " + std::to_string(Region) + "</text>"), std::string::npos);
  }
}

}  // namespace

namespace {

// The page and the table go to a file through the whole-file writer, which leaves the old
// file until the new one is complete.
TEST_F(PoolDir, PageAndTableThroughTheWholeFileWriter) {
  SharePage Page = BasePage(2);
  ShareEntry E = Entry(1, "Ann, \"A\"", 4);
  E.Picks = Picks(Page.Official, AlwaysFirst);
  Page.Entries.push_back(E);
  WriteFile("page.html", "old page");
  {
    FileReplacement File;
    ASSERT_EQ(File.Begin("page.html"), 0);
    WriteSharePage(Page, [&File](std::string_view Piece) { File.Out().Write(Piece); });
    EXPECT_EQ(ReadFile("page.html"), "old page");
    File.Commit();
  }
  EXPECT_EQ(ReadFile("page.html"), SharePageHtml(Page));
  {
    FileReplacement File;
    ASSERT_EQ(File.Begin("table.csv"), 0);
    WriteCsvTable(Page.Entries, {}, [&File](std::string_view Piece) { File.Out().Write(Piece); });
    File.Commit();
  }
  EXPECT_EQ(ReadFile("table.csv"), "index,name,points,rank,max_possible,status\r\n1,\"Ann, \"\"A\"\"\",4,1,14,alive\r\n");
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(Dir), fs::directory_iterator()).size(), 2u);  // no temporary file left
}

}  // namespace
