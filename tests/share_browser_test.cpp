// The page to share in a real browser: headless Chromium, with every host name mapped to
// nowhere, loads the page of a generated pool whose names are hostile or not ASCII, dumps
// the document it built and takes screenshots at a desktop and a phone width.
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "helpers.h"
#include "reports/reports.h"
#include "share_pool.h"
#include "tournament/tournament.h"

namespace {

const char* const Chromium = "/usr/bin/chromium";

// Runs a program; its standard output goes to Out, its standard error to Out.err.
int RunProgram(std::vector<std::string> Args, const fs::path& Out) {
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    std::FILE* O = std::fopen(Out.c_str(), "wb");
    std::FILE* E = std::fopen((Out.string() + ".err").c_str(), "wb");
    if (!O || !E) _exit(126);
    ::dup2(fileno(O), 1);
    ::dup2(fileno(E), 2);
    std::vector<char*> Argv;
    for (auto& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    ::execvp(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Runs the browser on Page with the extra arguments; its standard output goes to Out.
int RunBrowser(const fs::path& Profile, const fs::path& Page, std::vector<std::string> Extra, const fs::path& Out) {
  std::vector<std::string> Args = {"timeout", "120", Chromium, "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--disable-quic", "--hide-scrollbars", "--user-data-dir=" + Profile.string(),
                                   // No name resolves, so nothing could be fetched even if the page asked.
                                   "--host-resolver-rules=MAP * ~NOTFOUND"};
  if (::geteuid() == 0) Args.push_back("--no-sandbox");  // the sandbox refuses to run as root
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  Args.push_back("file://" + Page.string());
  return RunProgram(Args, Out);
}

struct Image {
  std::uint32_t Width = 0, Height = 0;
  std::vector<std::array<std::uint8_t, 3>> Pixels;  // row by row
  std::size_t CountOf(std::uint32_t Rgb) const {
    std::size_t N = 0;
    for (const auto& P : Pixels) N += (std::uint32_t{P[0]} << 16 | std::uint32_t{P[1]} << 8 | P[2]) == Rgb;
    return N;
  }
};

std::uint32_t BigEndian(const std::string& Bytes, std::size_t At) {
  std::uint32_t V = 0;
  for (std::size_t I = 0; I < 4; ++I) V = V << 8 | static_cast<unsigned char>(Bytes[At + I]);
  return V;
}

// A PNG of 8-bit RGB or RGBA, not interlaced, as the browser writes its screenshots.
Image ReadPng(const std::string& Bytes) {
  Image Img;
  if (Bytes.size() < 33 || Bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || Bytes.compare(12, 4, "IHDR") != 0) {
    ADD_FAILURE() << "not a PNG";
    return Img;
  }
  Img.Width = BigEndian(Bytes, 16);
  Img.Height = BigEndian(Bytes, 20);
  const int Depth = Bytes[24], Colour = Bytes[25], Interlace = Bytes[28];
  if (Depth != 8 || (Colour != 2 && Colour != 6) || Interlace != 0) {
    ADD_FAILURE() << "PNG kind " << Depth << "/" << Colour << "/" << Interlace;
    return Img;
  }
  std::string Data;
  for (std::size_t At = 8; At + 12 <= Bytes.size();) {
    const std::uint32_t Length = BigEndian(Bytes, At);
    if (Bytes.compare(At + 4, 4, "IDAT") == 0) Data += Bytes.substr(At + 8, Length);
    At += 12 + Length;
  }
  const std::size_t Bpp = Colour == 6 ? 4 : 3, Stride = Img.Width * Bpp;
  std::vector<unsigned char> Raw((Stride + 1) * Img.Height);
  uLongf Size = Raw.size();
  if (::uncompress(Raw.data(), &Size, reinterpret_cast<const Bytef*>(Data.data()), Data.size()) != Z_OK || Size != Raw.size()) {
    ADD_FAILURE() << "the PNG data does not inflate";
    return Img;
  }
  std::vector<unsigned char> Prior(Stride, 0), Row(Stride);
  Img.Pixels.reserve(static_cast<std::size_t>(Img.Width) * Img.Height);
  for (std::uint32_t Y = 0; Y < Img.Height; ++Y) {
    const unsigned char* In = &Raw[Y * (Stride + 1)];
    for (std::size_t X = 0; X < Stride; ++X) {
      const int A = X >= Bpp ? Row[X - Bpp] : 0, B = Prior[X], C = X >= Bpp ? Prior[X - Bpp] : 0;
      int Predict = 0;
      switch (In[0]) {
        case 1: Predict = A; break;
        case 2: Predict = B; break;
        case 3: Predict = (A + B) / 2; break;
        case 4: {
          const int P = A + B - C, Pa = std::abs(P - A), Pb = std::abs(P - B), Pc = std::abs(P - C);
          Predict = Pa <= Pb && Pa <= Pc ? A : Pb <= Pc ? B : C;
          break;
        }
        default: break;
      }
      Row[X] = static_cast<unsigned char>(In[1 + X] + Predict);
    }
    for (std::size_t X = 0; X < Stride; X += Bpp) Img.Pixels.push_back({Row[X], Row[X + 1], Row[X + 2]});
    Prior.swap(Row);
  }
  return Img;
}

// Text as the browser writes it back in a serialized document.
std::string DomText(const std::string& Utf8) {
  std::string Out;
  for (std::size_t I = 0; I < Utf8.size(); ++I) {
    const char C = Utf8[I];
    if (C == '&') Out += "&amp;";
    else if (C == '<') Out += "&lt;";
    else if (C == '>') Out += "&gt;";
    else if (Utf8.compare(I, 2, "\xc2\xa0") == 0) Out += "&nbsp;", ++I;
    else Out += C;
  }
  return Out;
}

std::size_t Count(const std::string& Text, const std::string& Needle) {
  std::size_t N = 0;
  for (std::size_t At = Text.find(Needle); At != std::string::npos; At = Text.find(Needle, At + Needle.size())) ++N;
  return N;
}

// A pool after round 4 (three games left), its field and names hostile, accented or plain.
void WriteBrowserPool(const std::vector<std::string>& Names) {
  std::vector<std::string> Field = TestField();
  Field[0] = "<i>Ash & \"Co\"</i>";
  Field[1] = "Caf\x82 \x01";
  Field[16] = "Br\x81gge";
  std::mt19937 Random(17);
  auto Play = [&](std::vector<std::string> Teams, int Rounds) {
    std::vector<std::vector<std::string>> Out;
    for (int R = 1; R <= Rounds; ++R) {
      std::vector<std::string> Next;
      for (std::size_t I = 0; I < Teams.size(); I += 2) Next.push_back(Teams[I + (Random() & 1)]);
      Out.push_back(Next);
      Teams = Next;
    }
    return Out;
  };
  WriteFile("FIELD.DAT", DosLines(Field));
  const auto Results = Play(Field, 4);
  for (int R = 1; R <= 4; ++R) WriteFile("ROUND" + std::to_string(R) + ".DAT", DosLines(Results[static_cast<std::size_t>(R - 1)]));
  WriteFile("WEIGHTS.DAT", DosLines({"1", "2", "4", "8", "16", "32"}));
  std::vector<std::string> Lines;
  for (const std::string& Name : Names) {
    Lines.push_back(Name);
    for (const auto& Round : Play(Field, 6)) Lines.insert(Lines.end(), Round.begin(), Round.end());
  }
  WriteFile("TAMBRIX.DAT", DosLines(Lines));
}

TEST_F(PoolDir, SharePageInARealBrowser) {
  ASSERT_EQ(::access(Chromium, X_OK), 0) << "Debian's chromium is needed (scripts/deps.sh installs it)";
  const std::vector<std::string> Names = {
      "<img src=x onerror=\"document.title='ran'\">",
      "</script><script>document.title='ran'</script>",
      "<b id=added onclick=alert(1)>added</b>",
      "\"Quoted\" & 'Amp' [120]",
      "Ren\x82" "e \x01 \xe1 [99]",
      "Player 6 [101]", "Player 7 [102]", "Player 8 [103]", "Player 9 [104]",
      "Player 10 [105]", "Player 11 [106]", "Player 12 [107]",
  };
  WriteBrowserPool(Names);
  const std::string Title = "Pool <b>&amp;</b> \u2713";
  // Every outcome played out by the test's own brute force: what each row must show.
  const SharePage Page = ReadSharePool(Title, 0);
  ASSERT_EQ(Page.Entries.size(), Names.size());

  // The points on the page are the points option P gives.
  {
    Rig R;
    LoadAllResults(R.P);
    LoadStandings(R.P);
    ASSERT_TRUE(R.P.Running);
    ASSERT_EQ(R.P.Standings.Size(), Page.Entries.size());
    for (std::size_t I = 0; I < Page.Entries.size(); ++I) {
      EXPECT_EQ(R.P.Standings.Ranked(I).Points, Page.Entries[I].Points);
      EXPECT_EQ(std::string(R.P.Standings.Ranked(I).NameText()), std::string(Unquoted(Cut(Page.Entries[I].Name, StandingNameMax))));
    }
  }

  // The page as the command makes it, from another directory.
  const fs::path File = Dir / "page.html";
  fs::current_path(Old);
  ASSERT_EQ(RunProgram({TAMBRIX_OUTLOOK_BINARY, "-C", Dir.string(), "page", "--title", Title, "-o", File.string()}, Dir / "made.out"), 0)
      << ReadFile((Dir / "made.out.err").string());
  fs::current_path(Dir);
  ASSERT_EQ(RunBrowser(Dir / "profile-dom", File, {"--dump-dom"}, Dir / "dom.html"), 0) << ReadFile((Dir / "dom.html.err").string());
  const std::string Dom = ReadFile((Dir / "dom.html").string());

  // No script ran: the title is the page's own, and no name became an element.
  EXPECT_NE(Dom.find("<title>" + DomText(Title) + "</title>"), std::string::npos);
  EXPECT_EQ(Dom.find("<img"), std::string::npos);
  EXPECT_EQ(Dom.find("<script"), std::string::npos);
  EXPECT_EQ(Dom.find("id=\"added\""), std::string::npos);
  EXPECT_EQ(Count(Dom, "onclick"), Count(Dom, "&lt;b id=added onclick=alert(1)&gt;added&lt;/b&gt;"));  // only as text
  // The standings: one row per entry, in order, each with the rank, name, points, max
  // possible and status that the brute force found.
  EXPECT_EQ(Count(Dom, "<tr id=\"r"), Names.size());
  std::size_t Previous = 0;
  for (const ShareEntry& E : Page.Entries) {
    SCOPED_TRACE(E.Name);
    const std::string Id = std::to_string(E.Index);
    const std::size_t At = Dom.find("<tr id=\"r" + Id + "\"><td>" + std::to_string(E.Rank) + "</td><td class=\"n\"><a href=\"#e" + Id +
                                    "\">" + DomText(Cp437ToUtf8(E.Name)) + "</a></td><td>" + std::to_string(E.Points) + "</td><td>" +
                                    std::to_string(E.MaxPossible) + "</td><td class=\"" + ShareStatusText(E.Status) + "\">");
    EXPECT_NE(At, std::string::npos);
    EXPECT_GT(At, Previous);
    Previous = At;
    EXPECT_NE(Dom.find("<details id=\"e" + Id + "\">"), std::string::npos);
  }
  // Code page 437 became UTF-8, in the table and in the bracket's SVG.
  EXPECT_NE(Dom.find(">Ren\u00e9e \u263a \u00df [99]</a>"), std::string::npos);
  EXPECT_NE(Dom.find(">Caf\u00e9 \u263a</text>"), std::string::npos);
  EXPECT_NE(Dom.find(">Br\u00fcgge</text>"), std::string::npos);
  EXPECT_NE(Dom.find("&lt;i&gt;Ash &amp; \"Co\"&lt;/i&gt;</text>"), std::string::npos);
  // The whole page came through, from the head to the footer.
  EXPECT_NE(Dom.find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(Dom.find("<footer>Made by tambrix-outlook."), std::string::npos);
  EXPECT_EQ(Count(Dom, "<section id="), 4u);

  struct Shot {
    int Width, Height;
    bool Chart;  // the chances' bars are within the first Height pixels
  };
  for (const Shot& S : {Shot{1280, 2000, true}, Shot{360, 1200, false}}) {
    SCOPED_TRACE(S.Width);
    const fs::path Png = Dir / ("shot-" + std::to_string(S.Width) + ".png");
    ASSERT_EQ(RunBrowser(Dir / ("profile-" + std::to_string(S.Width)), File,
                         {"--screenshot=" + Png.string(), "--window-size=" + std::to_string(S.Width) + "," + std::to_string(S.Height)},
                         Dir / "shot.out"),
              0)
        << ReadFile((Dir / "shot.out.err").string());
    const Image Img = ReadPng(ReadFile(Png.string()));
    EXPECT_EQ(Img.Width, static_cast<std::uint32_t>(S.Width));
    EXPECT_EQ(Img.Height, static_cast<std::uint32_t>(S.Height));
    // The page's own colours fill whole areas: its background and the standings' heading
    // row; a blank or failed load has neither.
    EXPECT_GT(Img.CountOf(0xf5f6f8), Img.Pixels.size() / 20);
    EXPECT_GT(Img.CountOf(0xe8ecf1), static_cast<std::size_t>(S.Width) * 10);
    if (S.Chart) {
      EXPECT_GT(Img.CountOf(0x3b6fd4), 1000u);
    }
  }
}

}  // namespace
