// The CSV table: quoting, columns, numbers, and a round trip through Python's csv module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "helpers.h"
#include "outlook/csv_table.h"

namespace {

// The rows Python's csv module reads from File, each field as it came out.
std::vector<std::vector<std::string>> ReadWithPython(const std::string& File) {
  // Each field is printed as hex on a line of its own, so a line break inside a field cannot upset
  // the line-by-line reading below. The empty newline argument hands the csv module the raw CR and
  // LF bytes, and strict decoding makes bytes that are not UTF-8 an error.
  const std::string Script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8',errors='strict')))\n"
      "print(len(rows))\n"
      "for r in rows:\n"
      "  print(len(r))\n"
      "  for f in r: print(f.encode('utf-8').hex())\n";
  WriteFile("read.py", Script);
  const std::string Out = "python.out";
  // A Python error gives a non-zero exit status and fails here. The script and its output land in
  // the current directory, so callers need a fixture that provides one.
  EXPECT_EQ(std::system(("python3 read.py '" + File + "' > " + Out).c_str()), 0);
  std::stringstream In(ReadFile(Out));
  auto Unhex = [](const std::string& Hex) {
    std::string Bytes;
    // Two hex digits make one byte: "c3a9" becomes the two bytes of an accented e.
    for (std::size_t I = 0; I + 1 < Hex.size(); I += 2) Bytes += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
    return Bytes;
  };
  std::vector<std::vector<std::string>> Rows;
  std::size_t N = 0;
  In >> N;
  for (std::size_t R = 0; R < N; ++R) {
    std::size_t Fields = 0;
    In >> Fields;
    std::string Line;
    // Reading the count with >> leaves its line end behind. Without this extra getline the first
    // field would come out empty and the others would shift by one.
    std::getline(In, Line);
    Rows.emplace_back();
    for (std::size_t F = 0; F < Fields; ++F) {
      std::getline(In, Line);
      Rows.back().push_back(Unhex(Line));
    }
  }
  return Rows;
}

// Rank and MaxPossible are derived, so expected rows can be worked out by hand: index 2 with -5
// points gets rank 2 and maximum -10.
ShareEntry Row(std::uint64_t Index, std::string Name, std::int64_t Points, ShareStatus Status) {
  ShareEntry E;
  E.Index = Index;
  E.Name = std::move(Name);
  E.Points = Points;
  E.Rank = Index;
  E.MaxPossible = Points * 2;
  E.Status = Status;
  return E;
}

TEST(CsvTable, FieldsAreQuotedOnlyWhenTheyMustBe) {
  // A comma, a quote, CR or LF forces quotes, and inner quotes are doubled. The apostrophe depends
  // on the first character only, so "a=b" and " =1" stay as they are. A leading CR needs both,
  // with the apostrophe inside the quotes.
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"Ann", "Ann"},
      {"", ""},
      {"a, b", "\"a, b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"cr\ronly", "\"cr\ronly\""},
      {" spaced ", " spaced "},
      {"caf\u00e9 \u263a", "caf\u00e9 \u263a"},
      // What a spreadsheet would take for a formula is shown as text.
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"-Bo-", "'-Bo-"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
      {"a=b", "a=b"},
      {" =1", " =1"},
  };
  for (const auto& [Field, Quoted] : Cases) {
    std::string Out;
    AppendCsvField(Out, Field);
    EXPECT_EQ(Out, Quoted) << Field;
  }
}

TEST_F(PoolDir, CsvRoundTripsThroughPython) {
  // Fields holding every character that needs quoting, straight through the quoting.
  // A field a spreadsheet would run comes back after its apostrophe.
  std::vector<std::string> Hard = {"a,b", "say \"hi\"", "two\r\nlines", "line\nfeed", "", "=1,1", "caf\u00e9"};
  std::string Text;
  for (std::size_t I = 0; I < Hard.size(); ++I) {
    AppendCsvField(Text, Hard[I]);
    // AppendCsvField writes no separator, so the commas and the closing CR LF are added here.
    Text += I + 1 < Hard.size() ? "," : "\r\n";
  }
  WriteFile("fields.csv", Text);
  const auto Fields = ReadWithPython("fields.csv");
  // Two of the fields contain line breaks, yet the reader must still see a single row.
  ASSERT_EQ(Fields.size(), 1u);
  // Python takes off the quotes but not the apostrophe, which is part of the field's text.
  Hard[5] = "'=1,1";
  EXPECT_EQ(Fields[0], Hard);

  // The whole table: names from the picks file in code page 437.
  std::vector<ShareEntry> Entries = {
      Row(3, "Smith, Ann [120]", 40, ShareStatus::Alive),
      Row(1, "\"Big\" Bo", 40, ShareStatus::TieOnly),
      Row(2, "Ren\x82" "e \x01 \xe1", -5, ShareStatus::Out),
      Row(4, "", 0, ShareStatus::Unknown),
  };
  // One third has no exact short decimal, and 0.0000001 is small enough that default formatting
  // would turn to an exponent.
  Entries[0].Chances = ShareChances{1.0 / 3, 0.0000001, 0.5, 1, 2, ShareRange{0.25, 0.4}, ShareRange{0.45, 0.55}};
  Entries[1].Chances = ShareChances{0, 0.25, 0.125, 1, 4, ShareRange{0, 0.001}, ShareRange{0.1, 0.15}};
  // Chances that are all zero must be written as zeros. The fourth entry has no chances at all and
  // must get empty fields instead.
  Entries[2].Chances = ShareChances{0, 0, 0, 3, 4, ShareRange{0, 0}, ShareRange{0, 0}};
  const std::string Csv = CsvTable(Entries, {true, true});
  WriteFile("table.csv", Csv);
  const auto Rows = ReadWithPython("table.csv");
  ASSERT_EQ(Rows.size(), 5u);
  const std::vector<std::string> Header = {"index", "name", "points", "rank", "max_possible", "status", "wins", "ties", "share",
                                           "best_finish", "worst_finish", "wins_ci95_low", "wins_ci95_high", "share_ci95_low",
                                           "share_ci95_high"};
  EXPECT_EQ(Rows[0], Header);
  // Rows keep the order of Entries, not that of rank or index: the indexes run 3, 1, 2, 4.
  for (std::size_t I = 0; I < Entries.size(); ++I) {
    SCOPED_TRACE(I);
    const std::vector<std::string>& R = Rows[I + 1];
    ASSERT_EQ(R.size(), Header.size());
    EXPECT_EQ(R[0], std::to_string(Entries[I].Index));
    EXPECT_EQ(R[1], Cp437ToUtf8(Entries[I].Name));
    EXPECT_EQ(R[2], std::to_string(Entries[I].Points));
    EXPECT_EQ(R[4], std::to_string(Entries[I].MaxPossible));
    EXPECT_EQ(R[5], ShareStatusText(Entries[I].Status));
    if (!Entries[I].Chances) {
      // The nine columns from wins onwards are still there for an entry without chances, which
      // keeps each row as wide as the header.
      for (std::size_t F = 6; F < R.size(); ++F) EXPECT_EQ(R[F], "");
      continue;
    }
    const ShareChances& C = *Entries[I].Chances;
    for (std::size_t F = 6; F < R.size(); ++F) EXPECT_EQ(R[F].find_first_of("eE+"), std::string::npos) << R[F];  // plain decimal
    // Each fraction reads back as the very same number.
    EXPECT_EQ(std::stod(R[6]), C.Wins);
    EXPECT_EQ(std::stod(R[7]), C.Ties);
    EXPECT_EQ(std::stod(R[8]), C.Share);
    EXPECT_EQ(R[9], std::to_string(C.BestFinish));
    EXPECT_EQ(R[10], std::to_string(C.WorstFinish));
    EXPECT_EQ(std::stod(R[11]), C.WinsInterval->Low);
    EXPECT_EQ(std::stod(R[14]), C.ShareInterval->High);
  }
  // In code page 437 the bytes 0x82, 0x01 and 0xE1 are the accented e, the smiling face and the
  // sharp s.
  EXPECT_EQ(Rows[3][1], "Ren\u00e9e \u263a \u00df");
  EXPECT_NE(Csv.find(",0.0000001,"), std::string::npos);
  // The negative numbers -5 and -10 carry no apostrophe, unlike a text field that starts with a
  // minus sign.
  EXPECT_NE(Csv.find("\r\n2,Ren\u00e9e \u263a \u00df,-5,2,-10,out,0,0,0,3,4,0,0,0,0\r\n"), std::string::npos);
}

TEST(CsvTable, ColumnsFollowWhatWasWorkedOut) {
  std::vector<ShareEntry> Entries = {Row(1, "Ann", 7, ShareStatus::Alive)};
  Entries[0].Chances = ShareChances{0.5, 0.25, 0.625, 1, 2, {}, {}};
  // The entry does have chances, but the two flags alone decide on the columns: the first adds
  // wins to worst_finish, the second the interval bounds.
  EXPECT_EQ(CsvTable(Entries, {false, false}), "index,name,points,rank,max_possible,status\r\n1,Ann,7,1,14,alive\r\n");
  EXPECT_EQ(CsvTable(Entries, {true, false}),
            "index,name,points,rank,max_possible,status,wins,ties,share,best_finish,worst_finish\r\n"
            "1,Ann,7,1,14,alive,0.5,0.25,0.625,1,2\r\n");
  // With no entries the header line is still written.
  EXPECT_EQ(CsvTable({}, {false, false}), "index,name,points,rank,max_possible,status\r\n");
}

}  // namespace
