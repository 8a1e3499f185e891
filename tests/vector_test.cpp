#include <cstring>
#include <random>

#include "each_variant.h"

namespace {

// Every variant of the fast paths gives exactly what the plain one gives, on the cases
// where a vector loop goes wrong: ends at block edges, a CR LF split over two blocks, a
// Ctrl-Z, quotes at either end of a pick, picks and winners of every length.
using VectorKernel = EachVariant;
RUN_FOR_EACH_VARIANT(VectorKernel);

const VectorKernels& Plain() { return *RunnableKernels().front(); }

// Bytes drawn mostly from the ones that end lines, with 64 zero bytes after Size, as the
// reader leaves its buffer.
std::string LineBytes(std::mt19937& Random, std::size_t Size) {
  const char Alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', CtrlZ, '"', ' ', '\xe9'};
  std::string Bytes(Size + 64, '\0');
  for (std::size_t I = 0; I < Size; ++I) Bytes[I] = Alphabet[Random() % (Random() % 3 ? 4 : sizeof Alphabet)];
  return Bytes;
}

}  // namespace

TEST(VectorKernels, TheTableHoldsEveryVariantThisMachineRuns) {
  std::vector<std::string> Names;
  for (const VectorKernels* K : RunnableKernels()) Names.emplace_back(K->Name);
  std::vector<std::string> Expected{"plain"};
#if !defined(TAMBRIX_PORTABLE) && defined(__x86_64__)
  Expected.emplace_back("SSE2");
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) Expected.emplace_back("AVX2");
#endif
  EXPECT_EQ(Names, Expected);
  EXPECT_STREQ(Kernels().Name, Names.back().c_str()) << "the fastest is the one in use";
}

TEST_P(VectorKernel, LineEndsInBlocks) {
  std::mt19937 Random(21);
  for (int Round = 0; Round < 400; ++Round) {
    const std::size_t Size = Random() % 700;
    const std::string Bytes = LineBytes(Random, Size);
    // The reader starts anywhere and goes on a whole number of blocks at a time.
    const std::size_t From = Size ? Random() % (Size + 1) : 0;
    std::uint64_t PlainCarry = Random() % 2, Carry = PlainCarry, PlainZ = 0, Z = 0;
    std::vector<std::uint32_t> PlainOut(Size + 64), Out(Size + 64);
    for (std::size_t At = From; At < Size;) {
      const std::size_t To = std::min(Size, At + 64 * (1 + Random() % 3));
      const std::size_t WantN = Plain().FindEnds(Bytes.data(), At, To, PlainCarry, PlainOut.data(), PlainZ);
      const std::size_t N = Kernels().FindEnds(Bytes.data(), At, To, Carry, Out.data(), Z);
      ASSERT_EQ(std::vector<std::uint32_t>(Out.begin(), Out.begin() + static_cast<long>(N)),
                std::vector<std::uint32_t>(PlainOut.begin(), PlainOut.begin() + static_cast<long>(WantN)))
          << "round " << Round << " from " << At << " to " << To;
      ASSERT_EQ(Z != 0, PlainZ != 0) << "round " << Round;
      // Past the data the blocks hold zeros, so only a whole block leaves the same carry.
      if ((To - At) % 64 == 0) {
        ASSERT_EQ(Carry, PlainCarry) << "round " << Round;
      }
      At = To;
    }
  }
}

TEST_P(VectorKernel, FirstLineEnd) {
  std::mt19937 Random(22);
  for (int Round = 0; Round < 2000; ++Round) {
    const std::size_t Size = Random() % 100;
    std::string Bytes = LineBytes(Random, Size);
    // Long runs without a line end, so the vector loop goes round.
    if (Round % 2) std::fill(Bytes.begin(), Bytes.begin() + static_cast<long>(Random() % (Size + 1)), 'x');
    const char* Start = Bytes.data() + (Size ? Random() % Size : 0);
    const char* Stop = Bytes.data() + Size;
    ASSERT_EQ(Kernels().FindLineEnd(Start, Stop), Plain().FindLineEnd(Start, Stop)) << "round " << Round;
  }
}

TEST_P(VectorKernel, PicksScoreAsThePlainRuleSays) {
  std::mt19937 Random(23);
  auto Name = [&](std::size_t Length) {
    std::string Text;
    while (Text.size() < Length) Text += static_cast<char>(Random() % 4 ? 'a' + Random() % 3 : "\" \xe9\x01"[Random() % 4]);
    return Text;
  };
  for (int Round = 0; Round < 300; ++Round) {
    constexpr int Games = 63;
    WinnerKey Winners[Games];
    std::vector<std::string> WinnerText(Games);
    std::vector<bool> Played(Games);
    for (int K = 0; K < Games; ++K) {
      WinnerText[K] = Name(Random() % 24);
      Played[K] = Random() % 5 != 0;
      MakeWinnerKey(Winners[K], WinnerText[K], Played[K], 1 << (K % 20));
    }
    // Each pick is the winner, quoted or not, cut or lengthened, or another name.
    std::string Buffer(Games * 128, '\0');
    std::string_view Picks[Games];
    for (int K = 0; K < Games; ++K) {
      std::string Pick;
      switch (Random() % 6) {
        case 0: Pick = WinnerText[K]; break;
        case 1: Pick = "\"" + WinnerText[K] + "\""; break;
        case 2: Pick = "\"" + WinnerText[K]; break;
        case 3: Pick = WinnerText[K] + Name(Random() % 8); break;
        case 4: Pick = WinnerText[K].substr(0, WinnerText[K].size() / 2); break;
        default: Pick = Name(Random() % 30); break;
      }
      Pick = Pick.substr(0, 60);
      char* At = Buffer.data() + K * 128;
      std::memcpy(At, Pick.data(), Pick.size());
      At[Pick.size()] = static_cast<char>(Random() % 2 ? '"' : 'q');  // the bytes after a line hold anything
      Picks[K] = std::string_view(At, Pick.size());
    }
    std::int32_t Want = 0;
    for (int K = 0; K < Games; ++K)
      if (Played[K] && WinnerText[K].size() <= PickWidth && Unquoted(Picks[K].substr(0, PickWidth)) == WinnerText[K])
        Want += 1 << (K % 20);
    ASSERT_EQ(Plain().ScorePicks(Picks, Winners, Games), Want) << "round " << Round;
    ASSERT_EQ(Kernels().ScorePicks(Picks, Winners, Games), Want) << "round " << Round;
  }
}

TEST_P(VectorKernel, CellsHoldTheirPickAndNothingElse) {
  std::mt19937 Random(24);
  for (int Round = 0; Round < 200; ++Round) {
    constexpr int Count = 16;
    std::string Source(Count * 128, '\0');
    std::string_view Picks[Count];
    std::size_t CellAt[Count];
    std::size_t At = Random() % 5;
    for (int K = 0; K < Count; ++K) {
      const std::size_t Length = Random() % 40;
      char* P = Source.data() + K * 128;
      for (std::size_t I = 0; I < 64; ++I) P[I] = static_cast<char>(Random());
      Picks[K] = std::string_view(P, Length);
      CellAt[K] = At;
      At += PickWidth + (Random() % 3 ? 0 : 2);  // now and then a line end between cells
    }
    std::string Entry(At + 64, '#'), Want = Entry;
    Kernels().FillCells(Entry.data(), CellAt, Picks, Count);
    for (int K = 0; K < Count; ++K) {
      const std::string_view Cut = Picks[K].substr(0, PickWidth);
      Want.replace(CellAt[K], PickWidth, std::string(Cut) + std::string(PickWidth - Cut.size(), ' '));
    }
    ASSERT_EQ(Entry, Want) << "round " << Round;
  }
}

// One outcome's totals from the picks, in 16-bit lanes and in 8-bit ones, both wrapping.
template <typename Lane, typename Kernel>
void ExpectColumnsScored(Kernel Score, std::uint32_t Seed) {
  std::mt19937 Random(Seed);
  for (std::size_t Count : {0, 1, 31, 32, 33, 63, 64, 65, 127, 128, 129, 300}) {
    for (std::size_t Games : {0, 1, 31, 63}) {
      const std::size_t Stride = Count + 7;  // columns a little apart, as in a pool's table
      std::vector<std::uint8_t> Columns(Games * Stride + 1), Ids(Games);
      std::vector<Lane> Weights(Games), Base(Count), Out(Count, 0x5A), Want(Count);
      for (std::size_t J = 0; J < Games; ++J) {
        Ids[J] = static_cast<std::uint8_t>(Random() % 5);
        Weights[J] = static_cast<Lane>(static_cast<int>(Random() % 41) - 20);  // negative too
      }
      for (auto& C : Columns) C = Random() % 3 ? static_cast<std::uint8_t>(Random() % 5) : 0xFF;
      for (std::size_t X = 0; X < Count; ++X) {
        Base[X] = static_cast<Lane>(Random() % 70000);  // past the lane's top: it wraps
        std::uint32_t T = Base[X];
        for (std::size_t J = 0; J < Games; ++J) T += Columns[J * Stride + X] == Ids[J] ? Weights[J] : 0;
        Want[X] = static_cast<Lane>(T);
      }
      Score(Columns.data(), Stride, Games, Ids.data(), Weights.data(), Base.data(), Count, Out.data());
      EXPECT_EQ(Out, Want) << Count << " entries, " << Games << " games, " << sizeof(Lane) * 8 << " bits";
    }
  }
}

TEST_P(VectorKernel, ColumnsScoreEveryGameTheirPickWins) {
  ExpectColumnsScored<std::uint16_t>(Kernels().ScoreColumns, 26);
  ExpectColumnsScored<std::uint8_t>(Kernels().ScoreColumns8, 27);
}

TEST_P(VectorKernel, BitsAreWeighedByTheirMasksWeights) {
  std::mt19937_64 Random(28);
  for (std::size_t Count : {0, 1, 5, 12}) {
    std::vector<std::uint64_t> Masks(Count);
    std::vector<std::int32_t> Weights(Count);
    std::vector<std::uint8_t> WordOf(Count);
    const std::uint64_t Words[2] = {Random(), Random() | std::uint64_t{1} << 63};
    std::int32_t Want = 0;
    for (std::size_t K = 0; K < Count; ++K) {
      Masks[K] = K == 0 ? ~std::uint64_t{0} : Random() & Random();
      Weights[K] = static_cast<std::int32_t>(Random() % 2001) - 1000;
      WordOf[K] = static_cast<std::uint8_t>(Random() % 2);
      for (int B = 0; B < 64; ++B) Want += (Words[WordOf[K]] & Masks[K]) >> B & 1 ? Weights[K] : 0;
    }
    EXPECT_EQ(Kernels().WeighBits(Words, Masks.data(), Weights.data(), WordOf.data(), Count), Want) << Count << " masks";
  }
}

TEST_P(VectorKernel, TotalsMoveWhereTheColumnNamesTheTeam) {
  std::mt19937 Random(25);
  for (std::size_t Count : {0, 1, 15, 16, 17, 33, 250}) {
    std::vector<std::uint8_t> Column(Count);
    std::vector<std::int32_t> In(Count), Out(Count), Want(Count);
    for (std::size_t X = 0; X < Count; ++X) {
      Column[X] = static_cast<std::uint8_t>(Random() % 4);
      In[X] = static_cast<std::int32_t>(Random() % 2000) - 1000;
      Want[X] = In[X] + (Column[X] == 1 ? -7 : 0) + (Column[X] == 2 ? 40000 : 0);
    }
    Kernels().MoveTotals(Column.data(), Count, 1, -7, 2, 40000, In.data(), Out.data());
    EXPECT_EQ(Out, Want) << Count << " entries";
    // In place, as the walk does it.
    Kernels().MoveTotals(Column.data(), Count, 1, -7, 2, 40000, In.data(), In.data());
    EXPECT_EQ(In, Want) << Count << " entries, in place";
  }
}
