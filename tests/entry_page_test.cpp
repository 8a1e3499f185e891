/*
 * Builds the bracket entry page from a field of 64 teams and checks the HTML as plain text,
 * without a browser. FieldOf turns a list counted from 0 into the Round that EntryPageHtml takes,
 * and ScriptData cuts the embedded JSON back out, so the tests can compare it with the teams put
 * in or with the console's own character table. The last test calls RunEntryPage on a pool
 * directory built anew for each case and checks the exit code, the error text and the files left
 * behind.
 */
#include <nlohmann/json.hpp>

#include "console/console.h"
#include "console/cp437.h"
#include "entries/entries.h"
#include "helpers.h"
#include "outlook/entry_page.h"

namespace {

// Slots count from 1: Teams[0] lands in Field[1] and a list of 64 ends at Field[64]. Element 0 is
// not set here.
Round FieldOf(const std::vector<std::string>& Teams) {
  Round Field;
  for (std::size_t I = 0; I < Teams.size(); ++I) Field[I + 1] = Teams[I];
  return Field;
}

// The search resumes one byte after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& Text, const std::string& Needle) {
  std::size_t N = 0;
  for (std::size_t At = Text.find(Needle); At != std::string::npos; At = Text.find(Needle, At + 1)) ++N;
  return N;
}

// The data the page's script works from, read back the way a browser would find its end.
nlohmann::json ScriptData(const std::string& Page) {
  // Matched byte for byte, so the page must keep these attributes in this order.
  const std::string Open = "<script type=\"application/json\" id=\"field-data\">";
  std::size_t Start = Page.find(Open);
  EXPECT_NE(Start, std::string::npos);
  Start += Open.size();
  // The data ends at the first "</script", wherever it stands. A team name carrying that text
  // unescaped would cut the JSON short, and parse would throw.
  return nlohmann::json::parse(Page.substr(Start, Page.find("</script", Start) - Start));
}

}  // namespace

TEST(EntryPage, HostileTeamNamesStayText) {
  auto Teams = TestField();
  Teams[0] = "</script><script>alert(1)</script>";
  Teams[1] = "\"><img src=x onerror=alert(1)>";
  Teams[2] = "<!-- '&amp;";
  Teams[3] = "\xe2\x80\xa8 <b id=pwn>";  // bytes that read as UTF-8 would be U+2028
  std::string Page = EntryPageHtml(FieldOf(Teams));

  // The page's own two script elements and nothing the names could open or close.
  EXPECT_EQ(Count(Page, "<script"), 2u);
  // "</script" does not contain "<script", so the two counts are independent and a stray opening
  // or closing tag shows up in its own line.
  EXPECT_EQ(Count(Page, "</script"), 2u);
  EXPECT_EQ(Count(Page, "<img"), 0u);
  // The blank after "b" keeps "<body" and "<button" out of this count.
  EXPECT_EQ(Count(Page, "<b "), 0u);
  EXPECT_EQ(Count(Page, "<!--"), 0u);
  // In CP437 the bytes e2 80 a8 are three characters, a capital gamma, a C with cedilla and an
  // inverted question mark. The page must hold their UTF-8 forms, as the last string below spells
  // out, and not the raw sequence, which a script would read as a line separator.
  EXPECT_EQ(Page.find("\xe2\x80\xa8"), std::string::npos);
  EXPECT_EQ(Page.find("\xe2\x80\xa9"), std::string::npos);
  // Shown as text in round 1.
  for (const char* Shown : {">&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;</button>",
                            ">&quot;&gt;&lt;img src=x onerror=alert(1)&gt;</button>",
                            ">&lt;!-- &#39;&amp;amp;</button>", ">\xce\x93\xc3\x87\xc2\xbf &lt;b id=pwn&gt;</button>"})
    EXPECT_NE(Page.find(Shown), std::string::npos) << Shown;
  // And carried whole in the script data.
  auto Data = ScriptData(Page);
  for (std::size_t Slot = 0; Slot < 4; ++Slot) EXPECT_EQ(Data["teams"][Slot], Cp437ToUtf8(Teams[Slot])) << Slot;
}

TEST(EntryPage, FieldBytesCarriedExactly) {
  // Every byte value once: slot k holds bytes 4(k-1) to 4(k-1)+3, whatever they are.
  std::vector<std::string> Teams;
  for (int Slot = 0; Slot < 64; ++Slot) {
    std::string Team;
    // Slot 0 starts with a NUL byte and Slot 2 holds bytes 8 to 11, a line feed among them.
    // push_back keeps such bytes where building from a C string would stop at the NUL.
    for (int B = 0; B < 4; ++B) Team.push_back(static_cast<char>(4 * Slot + B));
    Teams.push_back(Team);
  }
  Teams[63] = "";  // an empty slot too
  auto Data = ScriptData(EntryPageHtml(FieldOf(Teams)));
  // Asserted rather than expected, because the loop below indexes both arrays up to 63.
  ASSERT_EQ(Data["bytes"].size(), 64u);
  ASSERT_EQ(Data["teams"].size(), 64u);
  for (std::size_t Slot = 0; Slot < 64; ++Slot) {
    std::string Carried;
    // The bytes travel as numbers because the "teams" text is already converted to UTF-8. Values
    // above 127 are cast back to char so that they compare equal to the original byte.
    for (const auto& B : Data["bytes"][Slot]) Carried.push_back(static_cast<char>(B.get<int>()));
    EXPECT_EQ(Carried, Teams[Slot]) << "slot " << Slot + 1;
    EXPECT_EQ(Data["teams"][Slot], Cp437ToUtf8(Teams[Slot])) << "slot " << Slot + 1;
  }
}

TEST(EntryPage, TypingTableIsTheConsoles) {
  auto Data = ScriptData(EntryPageHtml(FieldOf(TestField())));
  ASSERT_EQ(Data["typed"].size(), 256u);
  // The page's table turned round: the index is a code point and the value its byte, with -1 for a
  // character that has none. 0x110000 is one past the highest code point.
  std::vector<int> ByCode(0x110000, -1);
  for (int Byte = 0; Byte < 256; ++Byte) {
    std::uint32_t Code = Data["typed"][static_cast<std::size_t>(Byte)];
    // A 0 marks a byte with no typed character, so ByCode[0] stays -1 and the console must refuse
    // code 0 as well.
    if (Code == 0) continue;
    ASSERT_LT(Code, ByCode.size());
    // Without this check a second byte for the same character would silently replace the first.
    EXPECT_EQ(ByCode[Code], -1) << "two bytes for U+" << std::hex << Code;
    ByCode[Code] = Byte;
  }
  // Every character a player could type becomes the byte the console would take, or is
  // refused exactly where the console ignores it.
  for (char32_t Code = 0; Code < 0x110000; ++Code)
    if (ByCode[Code] != UnicodeToCp437(Code)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(Code) << ": page " << std::dec << ByCode[Code]
                    << ", console " << UnicodeToCp437(Code);
      // One mismatch is enough; a shifted table could otherwise report over a million failures.
      break;
    }
  EXPECT_EQ(Data["lineMax"], TypedLineMax);
}

TEST(EntryPage, HooksAndInstructions) {
  std::string Page = EntryPageHtml(FieldOf(TestField()));
  for (int R = 1; R <= 6; ++R) {
    std::string Hook = "data-round=\"" + std::to_string(R) + "\" data-game=\"";
    // The hook stops before the game number, so this counts the whole round; the next check wants
    // the highest number present, which numbering from 0 would miss.
    EXPECT_EQ(Count(Page, Hook), static_cast<std::size_t>(GamesInRound(R))) << "round " << R;
    EXPECT_NE(Page.find(Hook + std::to_string(GamesInRound(R)) + "\""), std::string::npos);
  }
  // 63 games (32+16+8+4+2+1) with two teams each make 126.
  EXPECT_EQ(Count(Page, "class=\"team\""), 126u);
  for (const char* Id : {"id=\"name\"", "id=\"guess\"", "id=\"download\"", "data-picked=\"0\""})
    EXPECT_EQ(Count(Page, Id), 1u) << Id;
  // Option C's three lines, as text.
  EXPECT_NE(Page.find("Enter your name (first and last) followed by\nyour tiebreaker guess (total points in final game)\n"
                      "in brackets. For example &quot;Dorvel Quansby [151]&quot;."),
            std::string::npos);
  // Nothing may be fetched from anywhere.
  EXPECT_NE(Page.find("default-src 'none'"), std::string::npos);
  for (const char* Away : {"http:", "https:", "src=", "href=", "url(", "@import"}) EXPECT_EQ(Count(Page, Away), 0u) << Away;
}

using EntryPageCommand = PoolDir;

TEST_F(EntryPageCommand, WritesThePageOrRefuses) {
  struct Case {
    std::string Field;     // FIELD.DAT, or "-" for none
    std::string Out;
    int Code;
    std::string Error;     // a part of the message on standard error
  };
  std::string Good = DosLines(TestField());
  // Exit code 1 goes with an output name that is refused or cannot be written, 2 with a field that
  // cannot be loaded.
  std::vector<Case> Cases = {
      {Good, "bracket.html", 0, ""},
      {Good, "FIELD.DAT", 1, "FIELD.DAT is one of the pool's files"},
      {Good, "./TAMBRIX.DAT", 1, "one of the pool's files"},
      {Good, "ADA.PIX", 1, "one of the pool's files"},
      {Good, "missing/bracket.html", 1, "cannot write missing/bracket.html"},
      {Good, "", 1, "needs -o"},
      {"-", "bracket.html", 2, "FIELD.DAT cannot be read"},
      {DosLines(std::vector<std::string>(63, "T")), "bracket.html", 2, "Unexpected end of file in results file for round0!"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Out + " / field of " + std::to_string(K.Field.size()) + " bytes");
    // Built anew because a page left by an earlier case would upset the file count at the end.
    fs::remove_all("pool");
    fs::create_directory("pool");
    if (K.Field != "-") WriteFile("pool/FIELD.DAT", K.Field);
    WriteFile("pool/TAMBRIX.DAT", "entries");
    WriteFile("pool/ADA.PIX", "a player's file");
    // Put back after the run, so the relative paths below still resolve if the call changes the
    // directory.
    fs::path Here = fs::current_path();
    testing::internal::CaptureStderr();
    int Code = RunEntryPage("pool", K.Out);
    std::string Error = testing::internal::GetCapturedStderr();
    fs::current_path(Here);
    EXPECT_EQ(Code, K.Code);
    if (K.Error.empty()) {
      EXPECT_EQ(Error, "");
    } else {
      EXPECT_NE(Error.find(K.Error), std::string::npos) << Error;
    }
    EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), K.Error.empty() ? 0 : 1) << Error;
    if (K.Field != "-") {
      EXPECT_EQ(ReadFile("pool/FIELD.DAT"), K.Field);
    }
    EXPECT_EQ(ReadFile("pool/TAMBRIX.DAT"), "entries");
    EXPECT_EQ(ReadFile("pool/ADA.PIX"), "a player's file");
    if (K.Code == 0) {
      Round Field;
      for (int I = 1; I <= 64; ++I) Field[static_cast<std::size_t>(I)] = TestField()[static_cast<std::size_t>(I - 1)];
      std::string Page = ReadFile("pool/bracket.html");
      // The same page but for the value that lets only its own script run.
      std::string Want = EntryPageHtml(Field);
      // "nonce-" is 6 characters long; the value is the 24 characters after it.
      auto Nonce = [](const std::string& P) { std::size_t At = P.find("nonce-"); return P.substr(At + 6, 24); };
      const std::string Made = Nonce(Want), Written = Nonce(Page);
      for (std::size_t At; (At = Want.find(Made)) != std::string::npos;) Want.replace(At, Made.size(), Written);
      EXPECT_EQ(Page, Want);
    }
    // Only the page, and no temporary file left behind.
    std::size_t Files = 0;
    for (const auto& E : fs::directory_iterator("pool")) Files += E.is_regular_file();
    // With a field there are three files to start with (FIELD.DAT, TAMBRIX.DAT, ADA.PIX), else
    // two. A successful run adds the page, making four.
    EXPECT_EQ(Files, (K.Field != "-" ? 3u : 2u) + (K.Code == 0 ? 1u : 0u));
  }
}
