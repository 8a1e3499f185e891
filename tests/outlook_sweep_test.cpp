// The status sweep on crowds of thousands of entries, many of one bracket, decided in the
// library: against every outcome where few games are left, against the count of every
// outcome after round 2, against the search for one entry (`path`) after round 1, and cut
// short by the budget. And the exact walk by classes on such crowds, with and without each
// thread's copies of every entry's total.
#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "helpers.h"
#include "outlook/outlook.h"
#include "outlook/outlook_sweep.h"

namespace {

struct CrowdShape {
  const char* Label;
  int Rounds;
  int Random, Copies;
  std::array<int, 6> Weights;
  std::uint32_t Seed;
  int Near = 0;  // entries with nine in ten of the games played right, the rest at random
};

std::string Lines(const std::vector<std::string>& L) {
  std::string Out;
  for (const auto& S : L) Out += S + "\r\n";
  return Out;
}

// A pool in the current directory: the favourite (lower slot) wins a game with
// probability Favour in the results and in most brackets, so brackets overlap as real ones
// do. Copies entries share one bracket; five more share another but have missed more
// games already played, so they differ only in points.
void WriteCrowd(const CrowdShape& S) {
  std::mt19937_64 Random(S.Seed);
  std::vector<std::string> Field;
  for (int I = 1; I <= 64; ++I) Field.push_back("Club " + std::to_string(I));
  auto Bracket = [&](double Favour) {
    std::vector<std::string> Picks, Now = Field;
    std::bernoulli_distribution Upset(1 - Favour);
    while (Now.size() > 1) {
      std::vector<std::string> Next;
      for (std::size_t I = 0; I < Now.size(); I += 2) Next.push_back(Now[I + (Upset(Random) ? 1 : 0)]);
      Picks.insert(Picks.end(), Next.begin(), Next.end());
      Now = Next;
    }
    return Picks;
  };
  const std::vector<std::string> Results = Bracket(0.6);
  WriteFile("FIELD.DAT", Lines(Field));
  for (int R = 1, At = 0; R <= S.Rounds; At += 64 >> R, ++R)
    WriteFile("ROUND" + std::to_string(R) + ".DAT",
              Lines({Results.begin() + At, Results.begin() + At + (64 >> R)}));
  std::vector<std::string> W;
  for (int X : S.Weights) W.push_back(std::to_string(X));
  WriteFile("WEIGHTS.DAT", Lines(W));
  std::vector<std::string> Picks;
  auto Add = [&](const std::string& Name, const std::vector<std::string>& B) {
    Picks.push_back(Name);
    Picks.insert(Picks.end(), B.begin(), B.end());
  };
  for (int I = 1; I <= S.Random; ++I) Add("Player " + std::to_string(I), Bracket(0.7));
  const std::size_t Played = 64 - (std::size_t{64} >> S.Rounds);
  std::bernoulli_distribution Right(0.9);
  for (int I = 1; I <= S.Near; ++I) {
    std::vector<std::string> B = Bracket(0.5);
    for (std::size_t G = 0; G < Played; ++G)
      if (Right(Random)) B[G] = Results[G];
    Add("Near " + std::to_string(I), B);
  }
  const std::vector<std::string> Common = Bracket(0.75);
  for (int I = 1; I <= S.Copies; ++I) Add("Copy " + std::to_string(I), Common);
  std::vector<std::string> Behind = Bracket(0.8);
  for (int I = 1; I <= 5; ++I) {
    Add("Behind " + std::to_string(I), Behind);
    Behind[static_cast<std::size_t>(I)] = "Nobody";  // one more round 1 game missed
  }
  WriteFile("TAMBRIX.DAT", Lines(Picks));
}

std::vector<OutlookEntry> Decided(const Pool& P, double Budget) {
  std::vector<OutlookEntry> E = BasicEntries(P);
  ApplyVerdicts(E, DecideStatus(P, Budget, 4, std::nullopt));
  return E;
}

// Every entry's status from every outcome.
std::vector<EntryStatus> ByEveryOutcome(const Pool& P) {
  std::vector<EntryStatus> Status(P.Entries.Count, EntryStatus::Out);
  Outcome W = P.T.Winner;
  std::function<void(std::size_t)> Walk = [&](std::size_t J) {
    if (J == P.T.Open.size()) {
      const std::vector<std::int64_t> T = ScoreOutcome(P, W);
      const std::int64_t Top = *std::max_element(T.begin(), T.end());
      const auto Leaders = std::count(T.begin(), T.end(), Top);
      for (std::uint32_t E = 0; E < P.Entries.Count; ++E)
        if (T[E] == Top && Status[E] != EntryStatus::Alive)
          Status[E] = Leaders == 1 ? EntryStatus::Alive : EntryStatus::TieOnly;
      return;
    }
    const int K = P.T.Open[J];
    for (int Which : {0, 1}) {
      W[K] = P.T.Side(K, Which, W);
      Walk(J + 1);
    }
  };
  Walk(0);
  return Status;
}

class OutlookSweep : public PoolDir, public ::testing::WithParamInterface<CrowdShape> {};

TEST_P(OutlookSweep, CrowdMatchesEveryOutcome) {
  WriteCrowd(GetParam());
  const Pool P = LoadPool(OutlookOptions{});
  ASSERT_LE(P.T.Open.size(), 7u);
  const std::vector<EntryStatus> Truth = ByEveryOutcome(P);
  const std::vector<OutlookEntry> E = Decided(P, 600);
  std::map<EntryStatus, int> Seen;
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X) {
    EXPECT_EQ(StatusName(E[X].Status), std::string(StatusName(Truth[X]))) << E[X].Name();
    ++Seen[Truth[X]];
  }
  EXPECT_GT(Seen[EntryStatus::Out], 0);
  EXPECT_GT(Seen[EntryStatus::Alive] + Seen[EntryStatus::TieOnly], 0);
}

INSTANTIATE_TEST_SUITE_P(Crowds, OutlookSweep,
                         ::testing::Values(CrowdShape{"AfterRound3", 3, 3000, 300, {1, 2, 3, 4, 5, 6}, 11},
                                           CrowdShape{"AfterRound4", 4, 3000, 300, {1, 2, 3, 4, 5, 6}, 12},
                                           CrowdShape{"ZeroWeights", 3, 2000, 150, {1, 2, 3, 0, 0, 6}, 13},
                                           CrowdShape{"FlatWeights", 3, 2500, 40, {1, 1, 1, 1, 1, 1}, 14}),
                         [](const ::testing::TestParamInfo<CrowdShape>& I) { return std::string(I.param.Label); });

class OutlookSweepRoundOne : public PoolDir {};

// After round 1 nothing enumerates: the sweep's status must agree with the search for one
// entry that `path` runs, whose witnesses re-score to first place. That search takes a
// while, so it runs on the kinds of the copies and the entries behind and on twenty kinds
// of each status, the first in the order of the picks file.
TEST_F(OutlookSweepRoundOne, AgreesWithTheSearchForOneEntry) {
  WriteCrowd({"", 1, 1500, 120, {1, 2, 3, 4, 5, 6}, 21});
  const Pool P = LoadPool(OutlookOptions{});
  const std::vector<OutlookEntry> E = Decided(P, 600);
  const EntryKinds K = GroupKinds(P, 4);
  EXPECT_LT(K.Count(), P.Entries.Count);  // the copies make one kind
  std::map<EntryStatus, int> Seen, Taken;
  for (std::uint32_t X = 0; X < K.Count(); ++X) {
    const std::uint32_t First = K.FirstEntry[X];
    const bool Special = E[First].Name().substr(0, 7) != "Player ";
    if (!Special && Taken[E[First].Status]++ >= 20) continue;
    SCOPED_TRACE(std::string(E[First].Name()));
    const PathAnswer A = FindPath(P, First, 600, std::nullopt);
    ASSERT_FALSE(A.TimedOut);
    const EntryStatus Want = !A.Found ? EntryStatus::Out : A.Alone ? EntryStatus::Alive : EntryStatus::TieOnly;
    EXPECT_EQ(StatusName(E[First].Status), std::string(StatusName(Want)));
    ++Seen[Want];
    if (A.Found) {
      const std::vector<std::int64_t> T = ScoreOutcome(P, A.Winners);
      for (std::uint32_t O = 0; O < P.Entries.Count; ++O) {
        if (O == First) continue;
        EXPECT_TRUE(A.Alone ? T[O] < T[First] : T[O] <= T[First]) << E[O].Name();
      }
    }
  }
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X) EXPECT_EQ(E[X].Status, E[K.FirstEntry[K.OfEntry[X]]].Status);
  EXPECT_GT(Seen[EntryStatus::Alive], 0);
  EXPECT_GT(Seen[EntryStatus::TieOnly], 0);
  EXPECT_GT(Seen[EntryStatus::Out], 0);
}

// A sweep cut short leaves entries unknown, and every entry it did decide is decided as
// the whole sweep decides it.
TEST_F(OutlookSweepRoundOne, CutShortDecidesNothingWrongly) {
  WriteCrowd({"", 1, 4000, 200, {1, 2, 3, 4, 5, 6}, 22});
  const Pool P = LoadPool(OutlookOptions{});
  const std::vector<OutlookEntry> Whole = Decided(P, 600), Cut = Decided(P, 0);
  int Unknown = 0;
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X) {
    EXPECT_NE(Whole[X].Status, EntryStatus::Unknown);
    EXPECT_EQ(Whole[X].MaxPossible, Cut[X].MaxPossible);
    if (Cut[X].Status == EntryStatus::Unknown) {
      ++Unknown;
    } else {
      EXPECT_EQ(Cut[X].Status, Whole[X].Status) << Whole[X].Name();
    }
  }
  EXPECT_GT(Unknown, 0);
}

class OutlookSweepRoundTwo : public PoolDir {};

// After round 2 every outcome is counted soon: the sweep's status against the count, on
// more kinds than the sweep takes in one block, most of them close enough to the top to
// stay in its longest lists.
TEST_F(OutlookSweepRoundTwo, AgreesWithTheCountOnLongLists) {
  WriteCrowd({"", 2, 100, 100, {1, 2, 3, 4, 5, 6}, 23, 9000});
  const Pool P = LoadPool(OutlookOptions{});
  ASSERT_GT(GroupKinds(P, 4).Count(), 4096u);
  const std::vector<OutlookEntry> E = Decided(P, 600);
  EnumerationRequest Q;
  Q.RangeEnd = std::uint64_t{1} << P.T.Open.size();
  Q.Threads = 4;
  OutlookResult Count;
  ASSERT_TRUE(EnumerateByClass(P, Q, Count));
  std::map<EntryStatus, int> Seen;
  for (std::uint32_t X = 0; X < P.Entries.Count; ++X) {
    const EntryCounts& C = Count.Counts.Of(X);
    const EntryStatus Want = C.WinsCount ? EntryStatus::Alive : C.TiesCount ? EntryStatus::TieOnly : EntryStatus::Out;
    EXPECT_EQ(StatusName(E[X].Status), std::string(StatusName(Want))) << E[X].Name();
    ++Seen[Want];
  }
  EXPECT_GT(Seen[EntryStatus::Alive], 100);
  EXPECT_GT(Seen[EntryStatus::TieOnly], 0);
  EXPECT_GT(Seen[EntryStatus::Out], 0);
}

// The sweep's shortcuts in long lists each decide as the sweep without any: kinds done that
// pick alike in the games a branch leaves open merged into the surest of them (here in
// every list of 64 items or more), a few kinds that want weighed against every kind of the
// list (here in every list longer than the few that always are), many weighed against the
// list's surest kinds, and kinds done that are never ahead of one of the surest kinds done
// let go (here in every list), and then the shared lists and the root's made in parts of 16
// items, on the threads that wait for them, alone and with every shortcut. The crowds after
// rounds 1 and 2 lean to the favourites, as the
// crowds above; the one after round 2 is the one the test before checks against the count.
TEST_F(OutlookSweepRoundTwo, ShortcutsInLongListsDecideTheSame) {
  for (const CrowdShape& S : {CrowdShape{"", 1, 4000, 200, {1, 2, 3, 4, 5, 6}, 22},
                              CrowdShape{"", 1, 3000, 50, {1, 1, 1, 1, 1, 1}, 24, 2000},
                              CrowdShape{"", 2, 100, 100, {1, 2, 3, 4, 5, 6}, 23, 9000}}) {
    SCOPED_TRACE(S.Seed);
    WriteCrowd(S);
    const Pool P = LoadPool(OutlookOptions{});
    const EntryKinds K = GroupKinds(P, 4);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    const std::vector<EntryStatus> Plain = SweepStatus(P, K, Deadline, 4, {SIZE_MAX, SIZE_MAX, false, SIZE_MAX, SIZE_MAX});
    std::map<EntryStatus, int> Seen;
    for (const EntryStatus X : Plain) ++Seen[X];
    EXPECT_EQ(Seen[EntryStatus::Unknown], 0);
    EXPECT_GT(Seen[EntryStatus::Alive], 0);
    EXPECT_GT(Seen[EntryStatus::TieOnly] + Seen[EntryStatus::Out], 0);
    for (const SweepShortcuts& Cuts :
         {SweepShortcuts{64, SIZE_MAX, false, SIZE_MAX, SIZE_MAX}, SweepShortcuts{SIZE_MAX, 0, false, SIZE_MAX, SIZE_MAX},
          SweepShortcuts{SIZE_MAX, SIZE_MAX, true, SIZE_MAX, SIZE_MAX},
          SweepShortcuts{SIZE_MAX, SIZE_MAX, false, 0, SIZE_MAX},
          SweepShortcuts{SIZE_MAX, SIZE_MAX, false, SIZE_MAX, 16}, SweepShortcuts{64, 0, true, 0, 16}}) {
      SCOPED_TRACE(testing::Message() << Cuts.MergeFrom << " " << Cuts.RivalsFrom << " " << Cuts.Surest << " "
                                      << Cuts.DominatedFrom << " " << Cuts.PartItems);
      const std::vector<EntryStatus> Cut = SweepStatus(P, K, Deadline, 4, Cuts);
      ASSERT_EQ(Cut.size(), Plain.size());
      for (std::uint32_t X = 0; X < K.Count(); ++X) EXPECT_EQ(StatusName(Cut[X]), std::string(StatusName(Plain[X]))) << X;
    }
  }
}

// Each entry's best and worst rank, and how often it is first alone or shared, over every
// outcome scored one by one, against Found.
void ExpectAsEveryOutcome(const Pool& P, const OutlookResult& Found) {
  const std::size_t G = P.T.Open.size();
  std::vector<std::uint32_t> Best(P.Entries.Count, UINT32_MAX), Worst(P.Entries.Count, 0);
  std::vector<std::uint64_t> Wins(P.Entries.Count), Ties(P.Entries.Count);
  Outcome W = P.T.Winner;
  std::function<void(std::size_t)> Walk = [&](std::size_t J) {
    if (J == G) {
      const std::vector<std::int64_t> T = ScoreOutcome(P, W);
      std::vector<std::int64_t> High = T;
      std::sort(High.begin(), High.end(), std::greater<>());
      const auto Leaders = std::count(T.begin(), T.end(), High[0]);
      for (std::uint32_t E = 0; E < P.Entries.Count; ++E) {
        const auto Rank = static_cast<std::uint32_t>(
            std::lower_bound(High.begin(), High.end(), T[E], std::greater<>()) - High.begin() + 1);
        Best[E] = std::min(Best[E], Rank);
        Worst[E] = std::max(Worst[E], Rank);
        if (T[E] == High[0]) ++(Leaders == 1 ? Wins : Ties)[E];
      }
      return;
    }
    const int K = P.T.Open[J];
    for (int Which : {0, 1}) {
      W[K] = P.T.Side(K, Which, W);
      Walk(J + 1);
    }
    W[K] = NoTeam;
  };
  Walk(0);
  EXPECT_EQ(Found.Best, Best);
  EXPECT_EQ(Found.Worst, Worst);
  for (std::uint32_t E = 0; E < P.Entries.Count; ++E) {
    EXPECT_EQ(Found.Counts.Of(E).WinsCount, Wins[E]) << "entry " << E;
    EXPECT_EQ(Found.Counts.Of(E).TiesCount, Ties[E]) << "entry " << E;
  }
}

// The same total weight, finishes and first-place sums in Other as in Kept.
void ExpectAlike(const OutlookResult& Other, const OutlookResult& Kept, const std::string& How) {
  SCOPED_TRACE(How);
  EXPECT_EQ(Other.TotalWeight, Kept.TotalWeight);
  EXPECT_EQ(Other.Best, Kept.Best);
  EXPECT_EQ(Other.Worst, Kept.Worst);
  ASSERT_EQ(Other.Counts.Entry, Kept.Counts.Entry);
  ASSERT_FALSE(Other.Counts.Entry.empty());
  for (std::size_t L = 0; L < Other.Counts.Entry.size(); ++L) {
    const EntryCounts &A = Other.Counts.Sums[L], &B = Kept.Counts.Sums[L];
    EXPECT_EQ(A.WinsCount, B.WinsCount);
    EXPECT_EQ(A.TiesCount, B.TiesCount);
    EXPECT_TRUE(A.Share == B.Share && A.ShareSq == B.ShareSq && A.WinsWeight == B.WinsWeight &&
                A.TiesWeight == B.TiesWeight)
        << "entry " << Other.Counts.Entry[L];
  }
}

// The exact walk by classes, with each thread keeping copies of every entry's total and
// class and with none (as in a large pool, where each node that groups the entries finds
// both again from the picks, and groups them all rather than only those whose finish or
// first place is still open): the same first-place counts and finishes, and with few
// games left those of every outcome scored one by one. Without copies also with tables of
// classes of 1,024 and 4,096 places, which these crowds take as a large pool takes the
// full one: indexed by the slot, so that they group further down, where the slots fit.
class OutlookClassWalk : public PoolDir, public ::testing::WithParamInterface<CrowdShape> {};

TEST_P(OutlookClassWalk, CountsAlikeWithCopiesOrWithout) {
  WriteCrowd(GetParam());
  const Pool P = LoadPool(OutlookOptions{});
  const std::size_t G = P.T.Open.size();
  EnumerationRequest Q;
  Q.RangeEnd = std::uint64_t{1} << G;
  Q.Threads = 4;
  OutlookResult Kept, Found;
  Q.CopiesRoom = SIZE_MAX;
  ASSERT_TRUE(EnumerateByClass(P, Q, Kept));
  Q.CopiesRoom = 0;
  for (std::size_t Table : {std::size_t{1} << 10, std::size_t{1} << 12}) {
    OutlookResult Small;
    Q.ClassTable = Table;
    ASSERT_TRUE(EnumerateByClass(P, Q, Small));
    ExpectAlike(Small, Kept, "a table of " + std::to_string(Table) + " classes");
  }
  Q.ClassTable = EnumerationRequest{}.ClassTable;
  ASSERT_TRUE(EnumerateByClass(P, Q, Found));
  ExpectAlike(Found, Kept, "no copies");
  if (G <= 7) ExpectAsEveryOutcome(P, Found);
  // Grouped a few games above the grouping depth too, whole and in three parts of the
  // outcomes (as shards run), the parts' finishes and counts put together.
  Q.AboveAlways = true;
  for (std::size_t Table : {std::size_t{1} << 12, std::size_t{1} << 10}) {
    Q.ClassTable = Table;
    OutlookResult Above;
    ASSERT_TRUE(EnumerateByClass(P, Q, Above));
    ExpectAlike(Above, Kept, "grouped above, a table of " + std::to_string(Table) + " classes");
  }
  std::vector<std::uint32_t> Best(P.Entries.Count, UINT32_MAX), Worst(P.Entries.Count, 0);
  std::vector<std::uint64_t> Wins(P.Entries.Count), Ties(P.Entries.Count);
  const std::uint64_t All = Q.RangeEnd;
  for (std::uint64_t Part = 0; Part < 3; ++Part) {
    Q.RangeFirst = All * Part / 3;
    Q.RangeEnd = All * (Part + 1) / 3;
    OutlookResult Some;
    ASSERT_TRUE(EnumerateByClass(P, Q, Some));
    for (std::uint32_t E = 0; E < P.Entries.Count; ++E) {
      Best[E] = std::min(Best[E], Some.Best[E]);
      Worst[E] = std::max(Worst[E], Some.Worst[E]);
      Wins[E] += Some.Counts.Of(E).WinsCount;
      Ties[E] += Some.Counts.Of(E).TiesCount;
    }
  }
  EXPECT_EQ(Best, Kept.Best);
  EXPECT_EQ(Worst, Kept.Worst);
  for (std::uint32_t E = 0; E < P.Entries.Count; ++E) {
    EXPECT_EQ(Wins[E], Kept.Counts.Of(E).WinsCount) << "entry " << E;
    EXPECT_EQ(Ties[E], Kept.Counts.Of(E).TiesCount) << "entry " << E;
  }
}

INSTANTIATE_TEST_SUITE_P(Crowds, OutlookClassWalk,
                         ::testing::Values(CrowdShape{"AfterRound2", 2, 1500, 100, {1, 2, 3, 4, 5, 6}, 31},
                                           CrowdShape{"AfterRound3", 3, 3000, 300, {1, 2, 3, 4, 5, 6}, 32},
                                           CrowdShape{"NegativeWeights", 3, 2000, 50, {1, 2, -3, 4, 0, 6}, 33}),
                         [](const ::testing::TestParamInfo<CrowdShape>& I) { return std::string(I.param.Label); });

// A pool whose entries picked only the second team of each game of round 4 on (or no one)
// and differ in little else: where the first teams win round 4 every pick left is dead and
// the entries make a few classes, which is where the depth to group at is chosen; where the
// second teams win they make thousands. With a table of 1024 classes the walk groups there
// by slots too wide to index it, and the nodes with thousands go a game further down, and
// further, as each would fill the table past a fourth.
class OutlookWideClasses : public PoolDir {};

TEST_F(OutlookWideClasses, NodesWithFarMoreClassesAreGroupedFurtherDown) {
  std::vector<std::string> Field, Results;
  for (int I = 1; I <= 64; ++I) Field.push_back("Club " + std::to_string(I));
  auto Club = [](int I) { return "Club " + std::to_string(I); };
  WriteFile("FIELD.DAT", Lines(Field));
  for (int R = 1, Step = 2; R <= 3; ++R, Step *= 2) {  // the first team wins every game
    std::vector<std::string> Won;
    for (int I = 1; I <= 64; I += Step) Won.push_back(Club(I));
    WriteFile("ROUND" + std::to_string(R) + ".DAT", Lines(Won));
    Results.insert(Results.end(), Won.begin(), Won.end());
  }
  WriteFile("WEIGHTS.DAT", Lines({"1", "2", "3", "4", "5", "6"}));
  std::mt19937_64 Random(41);
  auto OneOf = [&](const std::vector<std::string>& Choices) {
    return Choices[std::uniform_int_distribution<std::size_t>(0, Choices.size() - 1)(Random)];
  };
  std::vector<std::string> Picks;
  for (int E = 1; E <= 3000; ++E) {
    Picks.push_back("Player " + std::to_string(E));
    for (std::size_t G = 0; G < 56; ++G) Picks.push_back(G < 48 ? Results[G] : OneOf({Results[G], "Nobody"}));
    for (int Second : {9, 25, 41, 57}) Picks.push_back(OneOf({Club(Second), "Nobody"}));
    Picks.push_back(OneOf({Club(9), Club(25), "Nobody"}));
    Picks.push_back(OneOf({Club(41), Club(57), "Nobody"}));
    Picks.push_back(OneOf({Club(9), Club(25), Club(41), Club(57), "Nobody"}));
  }
  WriteFile("TAMBRIX.DAT", Lines(Picks));
  const Pool P = LoadPool(OutlookOptions{});
  ASSERT_EQ(P.T.Open.size(), 7u);
  EnumerationRequest Q;
  Q.RangeEnd = std::uint64_t{1} << 7;
  Q.Threads = 4;
  OutlookResult Kept, Small;
  Q.CopiesRoom = SIZE_MAX;
  ASSERT_TRUE(EnumerateByClass(P, Q, Kept));
  Q.CopiesRoom = 0;
  Q.ClassTable = 1024;
  ASSERT_TRUE(EnumerateByClass(P, Q, Small));
  ExpectAsEveryOutcome(P, Small);
  ExpectAlike(Small, Kept, "a table of 1024 classes");
  // Grouped above too, the nodes below that overflow grouping those groups further down.
  OutlookResult Above;
  Q.AboveAlways = true;
  ASSERT_TRUE(EnumerateByClass(P, Q, Above));
  ExpectAlike(Above, Kept, "grouped above, a table of 1024 classes");
}

}  // namespace
