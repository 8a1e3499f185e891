#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "core/text_file.h"
#include "each_variant.h"
#include "helpers.h"
#include "outlook/outlook.h"

using TextFiles = PoolDir;
// The rules of reading lines, run with each variant of the line-end finders.
using TextReading = EachVariant;
RUN_FOR_EACH_VARIANT(TextReading);

namespace {
std::vector<std::string> ReadAll(const std::string& Bytes, std::size_t Max = 255, int Extra = 0) {
  WriteFile("F", Bytes);
  TextReader R;
  EXPECT_EQ(R.Open("F"), 0);
  std::vector<std::string> Lines;
  while (!R.AtEnd()) Lines.emplace_back(R.ReadLine(Max));
  for (int I = 0; I < Extra; ++I) Lines.emplace_back("past:" + std::string(R.ReadLine(Max)));
  return Lines;
}
}  // namespace

TEST_P(TextReading, LineEnds) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> Cases[] = {
      {"", V{}},
      {"a\r\nb\r\n", V{"a", "b"}},
      {"a\rb\r", V{"a", "b"}},
      {"a\nb\n", V{"a", "b"}},
      {"a\r\n\r\nb", V{"a", "", "b"}},
      {"a\n\rb", V{"a", "", "b"}},   // LF, then CR as a line of its own
      {"a\r\r\nb", V{"a", "", "b"}},
      {"a\r\nb\x1a" "c\r\n", V{"a", "b"}},
      {"\x1a" "a\r\n", V{}},
      {"a\r\n\x1a", V{"a"}},
      {"a\x1a", V{"a"}},
      {std::string("a\0b\r\n", 5), V{std::string("a\0b", 3)}},
  };
  for (const auto& [Bytes, Lines] : Cases) EXPECT_EQ(ReadAll(Bytes), Lines) << Bytes;
}

TEST_P(TextReading, LongLinesAreCutAndPastTheEndIsEmpty) {
  std::string Huge(3 << 20, 'x');  // spans many read buffers
  auto Lines = ReadAll("abcdefghij\r\n" + Huge + "\r\n" + "z", 4, 2);
  EXPECT_EQ(Lines, (std::vector<std::string>{"abcd", "xxxx", "z", "past:", "past:"}));
  // A CR at the very end of one read buffer, its LF (or not) at the start of the next.
  std::string Edge((1 << 20) - 1, 'y');
  const std::pair<std::string, std::vector<std::string>> Cases[] = {
      {Edge + "\r\nq\r\n", {"yy", "q"}},
      {Edge + "\r\n", {"yy"}},
      {Edge + "\rq", {"yy", "q"}},
      {Edge + "\r\r\n", {"yy", ""}},
      {Edge + "\r\x1a", {"yy"}},
      {"a\r\n" + Edge.substr(3) + "\r\nb", {"a", "yy", "b"}},
  };
  for (const auto& [Bytes, Want] : Cases) {
    EXPECT_EQ(ReadAll(Bytes, 2), Want);
    // Where each line starts, even after a line whose CR ends a read buffer: a reader
    // opened there reads on from that line.
    TextReader R;
    ASSERT_EQ(R.Open("F"), 0);
    std::vector<std::uint64_t> Starts;  // and where the data ends
    for (;;) {
      Starts.push_back(R.Offset());
      if (R.AtEnd()) break;
      R.ReadLine(2);
    }
    ASSERT_EQ(Starts.size(), Want.size() + 1);
    // The same from one descriptor shared by readers, each reading at its own places.
    const int Shared = ::open("F", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Shared, 0);
    for (std::size_t Line = 0; Line < Starts.size(); ++Line) {
      ASSERT_EQ(R.OpenAt("F", Starts[Line]), 0);
      TextReader S;
      S.OpenShared(Shared, Starts[Line]);
      std::vector<std::string> Rest, FromShared;
      while (!R.AtEnd()) Rest.emplace_back(R.ReadLine(2));
      while (!S.AtEnd()) FromShared.emplace_back(S.ReadLine(2));
      EXPECT_EQ(Rest, std::vector<std::string>(Want.begin() + static_cast<std::ptrdiff_t>(Line), Want.end())) << Line;
      EXPECT_EQ(FromShared, Rest) << Line;
    }
    ::close(Shared);
  }
}

// The line layout found a chunk at a time on several threads: as many lines as a reader
// reads, each starting where the reader's Offset() says, whatever line ends meet at the
// chunks' edges; nothing for a file with a Ctrl-Z in it.
TEST_P(TextReading, LayoutFindsEveryLineAsTheReaderDoes) {
  constexpr std::size_t Chunk = 4096;
  std::mt19937 Random(11);
  const std::string Pieces[] = {"Team 07", "\r", "\n", "\r\n", "", std::string(3 * Chunk, 'H')};
  for (int Round = 0; Round < 12; ++Round) {
    std::string Bytes;
    while (Bytes.size() < 40 * Chunk) {
      std::size_t K = Random() % 6;
      if (K == 5 && Random() % 30) K = 0;  // a line over several chunks now and then
      Bytes += Pieces[K];
      // Line ends across a chunk's edge: CR | LF, CR | CR, LF | LF, CR LF | LF.
      const std::size_t Edge = (Bytes.size() / Chunk + 1) * Chunk;
      if (Round % 2 && Edge - Bytes.size() < 8) {
        Bytes.resize(Edge - 1 - (Round % 4 == 3), 'e');
        Bytes += Round % 4 == 3 ? "\r\n\n" : Random() % 2 ? "\r\n" : "\r\r";
      }
    }
    if (Round % 3 == 2) Bytes += "last line, no end";
    WriteFile("L", Bytes);
    std::vector<std::uint64_t> Starts;
    {
      TextReader R;
      ASSERT_EQ(R.Open("L"), 0);
      while (!R.AtEnd()) {
        Starts.push_back(R.Offset());
        R.ReadLine(8);
      }
    }
    const int Fd = ::open("L", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    const std::optional<LineLayout> Layout = LineLayout::Find(Fd, Bytes.size(), 3, Chunk);
    ASSERT_TRUE(Layout);
    ASSERT_EQ(Layout->Lines(), Starts.size()) << "round " << Round;
    for (std::size_t Line = 0; Line < Starts.size(); ++Line) ASSERT_EQ(Layout->LineStart(Line), Starts[Line]) << Line;
    ::close(Fd);
    // A Ctrl-Z anywhere ends the data: left to the reader.
    WriteFile("L", std::string(Bytes).insert(Random() % Bytes.size(), "\x1a"));
    const int WithMark = ::open("L", O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(LineLayout::Find(WithMark, Bytes.size() + 1, 3, Chunk));
    ::close(WithMark);
  }
}

TEST_F(TextFiles, OpenFailures) {
  TextReader R;
  EXPECT_EQ(R.Open("missing"), ENOENT);
  fs::create_directory("D.PIX");
  EXPECT_EQ(R.Open("D.PIX"), EISDIR);
  // A FIFO with nobody writing reads as an empty file, and cannot be replaced: no hang.
  ASSERT_EQ(::mkfifo("F.PIX", 0644), 0);
  ASSERT_EQ(R.Open("F.PIX"), 0);
  EXPECT_TRUE(R.AtEnd());
  R.Close();
  FileReplacement F;
  EXPECT_EQ(F.Begin("F.PIX"), ENXIO);
}

TEST_F(TextFiles, BlankDelimitedTokens) {
  WriteFile("W", "  12 rest\r\n\r\n\t-5\r\n+07x y\r\nabc\r\n   \r\n\r\n");
  TextReader R;
  ASSERT_EQ(R.Open("W"), 0);
  EXPECT_EQ(R.ReadBlankDelimitedToken(), "12");
  EXPECT_EQ(R.ReadBlankDelimitedToken(), "-5");
  EXPECT_EQ(R.ReadBlankDelimitedToken(), "+07x");
  EXPECT_EQ(R.ReadBlankDelimitedToken(), "abc");
  EXPECT_EQ(R.ReadBlankDelimitedToken(), std::nullopt);  // a blank tail holds no weight
}

TEST(WholeNumbers, Parse) {
  const std::pair<const char*, std::optional<int>> Cases[] = {
      {"0", 0},           {"7", 7},         {"+07", 7},         {"-05", -5},       {"32767", 32767},
      {"-32768", -32768}, {"32768", {}},    {"-32769", {}},     {"", {}},          {"-", {}},
      {"+", {}},          {"1x", {}},       {"x1", {}},         {"1.5", {}},       {"99999999999999999999", {}},
      {"--1", {}},        {"0000000000000000000000000001", 1}};
  for (auto [Text, Value] : Cases) {
    auto Got = ParseWholeNumber(Text);
    EXPECT_EQ(Got.has_value(), Value.has_value()) << Text;
    if (Got && Value) {
      EXPECT_EQ(*Got, *Value) << Text;
    }
  }
}

TEST_F(TextFiles, AppendCutsCtrlZNearTheEnd) {
  std::string Early = "x\x1a" + std::string(200, 'a');  // a mark before the last 128 bytes stays
  const std::pair<std::string, std::string> Cases[] = {
      {"", "new\r\n"},
      {"old\r\n", "old\r\nnew\r\n"},
      {"old\r\n\x1a", "old\r\nnew\r\n"},
      {"old\r\n\x1a junk \x1a", "old\r\nnew\r\n"},
      {Early, Early + "new\r\n"},
  };
  for (const auto& [Before, After] : Cases) {
    WriteFile("P", Before);
    TextWriter W;
    ASSERT_EQ(W.OpenAppend("P"), 0);
    W.WriteLine("new");
    W.Close();
    EXPECT_EQ(ReadFile("P"), After);
  }
  TextWriter W;
  EXPECT_EQ(W.OpenAppend("absent"), ENOENT);
  // Making a file anew never empties one that exists.
  WriteFile("P", "entries\r\n");
  TextWriter New;
  EXPECT_EQ(New.CreateNew("P"), EEXIST);
  EXPECT_EQ(ReadFile("P"), "entries\r\n");
  EXPECT_EQ(New.CreateNew("Q"), 0);
  New.Close();
  EXPECT_TRUE(fs::exists("Q"));
}

TEST_F(TextFiles, ReplacementKeepsTheOldFileUntilCommit) {
  WriteFile("R.DAT", "old\r\n");
  {
    FileReplacement F;
    ASSERT_EQ(F.Begin("R.DAT"), 0);
    F.Out().WriteLine("new");
    F.Out().Flush();
    EXPECT_EQ(ReadFile("R.DAT"), "old\r\n");
  }  // never committed
  EXPECT_EQ(ReadFile("R.DAT"), "old\r\n");
  EXPECT_FALSE(fs::exists("R.DAT.new"));
  {
    FileReplacement F;
    ASSERT_EQ(F.Begin("R.DAT"), 0);
    F.Out().WriteLine("new");
    F.Commit();
  }
  EXPECT_EQ(ReadFile("R.DAT"), "new\r\n");
  EXPECT_FALSE(fs::exists("R.DAT.new"));
  fs::create_directory("DIR.DAT");
  FileReplacement F;
  EXPECT_EQ(F.Begin("DIR.DAT"), EISDIR);
  EXPECT_EQ(F.Begin("nodir/X.DAT"), ENOENT);
}

TEST_F(TextFiles, PixListingMatchesAnyCase) {
  for (const char* Name : {"A.PIX", "b.pix", "C.Pix", "D.PIXX", "EPIX", "F.PIX.bak", ".PIX"}) WriteFile(Name, "");
  fs::create_directory("G.PIX");
  auto Names = ListPixFiles();
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{".PIX", "A.PIX", "C.Pix", "G.PIX", "b.pix"}));
}

// Reading lines in batches gives exactly what the plain variant reading them one at a time
// gives, across read-buffer boundaries, CR LF pairs split between reads, Ctrl-Z and long
// lines, and leaves ReadAhead bytes readable after every line. A reader opened where
// another's Offset() said reads on from there the lines that one had left.
TEST_P(TextReading, BatchesReadLikeSingleLines) {
  const VectorKernels& Tested = Kernels();
  std::mt19937 Random(5);
  const std::string Pieces[] = {"a", "Team 07", "\r", "\n", "\r\n", "\"q\"", std::string(300, 'L'), std::string(2 << 20, 'H')};
  std::string Filler;
  while (Filler.size() + 9 <= (1u << 20) - 4) Filler += "Team 01\r\n";
  for (int Round = 0; Round < 22; ++Round) {
    std::string Bytes;
    if (Round < 10) {
      // A CR LF pair, a lone CR or a Ctrl-Z right at the end of the first read buffer.
      Bytes = Filler + std::string(static_cast<std::size_t>(1 + Round % 5), 'p') + (Round < 5 ? "\r\nnext\r\n" : "\r\x1a");
    } else {
      while (Bytes.size() < (3u << 20)) {
        std::size_t K = Random() % 8;
        if (K == 7 && Random() % 20) K = 1;  // a huge line now and then
        Bytes += Pieces[K];
      }
      if (Round % 3 == 0) Bytes.insert(Bytes.size() - Random() % 1000, "\x1a");
    }
    WriteFile("B", Bytes);
    std::vector<std::string> One, Batched;
    std::vector<std::pair<std::uint64_t, std::size_t>> Marks;  // an offset and the line there
    {
      UseKernels(*RunnableKernels().front());
      TextReader R;
      ASSERT_EQ(R.Open("B"), 0);
      while (!R.AtEnd()) One.emplace_back(R.ReadLine(32));
      UseKernels(Tested);
    }
    {
      TextReader R;
      ASSERT_EQ(R.Open("B"), 0);
      std::vector<std::string_view> Views(1024);
      std::size_t Batch = Round < 10 ? (Round % 3 == 2 ? 1024 : 1 + Round % 2) : Round % 2 ? 1 + Random() % 64 : 1 + Random() % 1024;
      for (std::size_t Got; (Got = R.ReadLines(Views.data(), Batch, 32)) > 0;) {
        for (std::size_t I = 0; I < Got; ++I) {
          Batched.emplace_back(Views[I]);
          // The bytes after a line can be read (their values are anything).
          const std::string Ahead(Views[I].data(), TextReader::ReadAhead);
          ASSERT_EQ(Ahead.substr(0, Views[I].size()), Views[I]);
        }
        if (Got < Batch) {
          EXPECT_TRUE(R.AtEnd());
        }
        // Now and then single lines between the batches, from the same reader.
        if (Round % 4 == 1)
          for (std::size_t K = Random() % 3; K > 0 && !R.AtEnd(); --K) Batched.emplace_back(R.ReadLine(32));
        // A few places: the first, one right after the line at the first buffer's end, and
        // one or two at random.
        const bool AtEdge = Round < 10 && !Batched.empty() && Batched.back()[0] == 'p';
        if (Marks.empty() || AtEdge || (Marks.size() < 4 && Random() % 2048 == 0)) Marks.emplace_back(R.Offset(), Batched.size());
      }
    }
    ASSERT_EQ(One, Batched) << "round " << Round;
    for (const auto& [Offset, Line] : Marks) {
      TextReader R;
      ASSERT_EQ(R.OpenAt("B", Offset), 0);
      std::vector<std::string> Rest;
      while (!R.AtEnd()) Rest.emplace_back(R.ReadLine(32));
      ASSERT_EQ(Rest, std::vector<std::string>(One.begin() + static_cast<std::ptrdiff_t>(Line), One.end()))
          << "round " << Round << " from line " << Line;
    }
  }
}
