// Writes a consistent pool: FIELD.DAT, the results of the first K rounds, WEIGHTS.DAT, a
// picks file of N random brackets and M ".PIX" files, all from one seed.
//   gen_pool DIR N K M [SEED] [favorites]
// Each game is a coin toss; with "favorites" the results and every bracket lean to the
// better seeds, as real pools do: in each region of 16 the seeds stand in the order
// 1, 16, 8, 9, 5, 12, 4, 13, 6, 11, 3, 14, 7, 10, 2, 15, a seed S rated 1700 - 40 S, and the
// first team of a game wins with 1/(1+10^((Rb-Ra)/400)).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Field() {
  static const char* Words[] = {"Ashford", "Brindle", "Corvale", "Dunmere", "Elswick", "Fenwold", "Garrow", "Hollin"};
  std::vector<std::string> Teams;
  for (int I = 0; I < 64; ++I) Teams.push_back(std::string(Words[I % 8]) + " " + std::to_string(I / 8 + 1) + (I % 2 ? "th" : "st"));
  return Teams;
}

// The rating of each team of the field by its seed, for brackets that lean to favorites.
std::vector<double> Ratings() {
  static const int Seed[16] = {1, 16, 8, 9, 5, 12, 4, 13, 6, 11, 3, 14, 7, 10, 2, 15};
  std::vector<double> Out;
  for (int I = 0; I < 64; ++I) Out.push_back(1700.0 - 40.0 * Seed[I % 16]);
  return Out;
}

// 63 picks; without ratings Bits chooses the first or second team of each game, with them
// each game is drawn by the teams' ratings.
void Bracket(const std::vector<std::string>& Teams, std::mt19937_64& Random, std::vector<const std::string*>& Out,
             const std::vector<double>* Rating = nullptr) {
  std::vector<int> Previous;
  for (int T = 0; T < 64; ++T) Previous.push_back(T);
  Out.clear();
  std::uint64_t Bits = Rating ? 0 : Random();
  std::uniform_real_distribution<double> Toss(0.0, 1.0);
  int Bit = 0;
  while (Previous.size() > 1) {
    std::vector<int> Next;
    for (std::size_t I = 0; I < Previous.size(); I += 2) {
      const int A = Previous[I], B = Previous[I + 1];
      const bool Second = Rating ? Toss(Random) >= 1.0 / (1.0 + std::pow(10.0, ((*Rating)[B] - (*Rating)[A]) / 400.0))
                                 : (Bits >> (Bit++ % 64)) & 1;
      Next.push_back(Second ? B : A);
    }
    for (int T : Next) Out.push_back(&Teams[static_cast<std::size_t>(T)]);
    Previous = Next;
  }
}

void Put(FILE* F, const std::string& Line) {
  std::fwrite(Line.data(), 1, Line.size(), F);
  std::fwrite("\r\n", 1, 2, F);
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 5) {
    std::fprintf(stderr, "usage: gen_pool DIR ENTRIES ROUNDS PIXFILES [SEED]\n");
    return 1;
  }
  std::string Dir = Argv[1];
  long Entries = std::atol(Argv[2]);
  int Rounds = std::atoi(Argv[3]);
  long PixFiles = std::atol(Argv[4]);
  std::mt19937_64 Random(Argc > 5 ? std::strtoull(Argv[5], nullptr, 10) : 1);
  const bool Favorites = Argc > 6 && std::strcmp(Argv[6], "favorites") == 0;
  const std::vector<double> Rated = Ratings();
  const std::vector<double>* Rating = Favorites ? &Rated : nullptr;
  auto Teams = Field();
  std::vector<const std::string*> Picks;

  FILE* F = std::fopen((Dir + "/FIELD.DAT").c_str(), "wb");
  if (!F) return 2;
  for (const auto& T : Teams) Put(F, T);
  std::fclose(F);
  Bracket(Teams, Random, Picks, Rating);  // the official results
  std::size_t At = 0;
  for (int R = 1; R <= Rounds; ++R) {
    F = std::fopen((Dir + "/ROUND" + std::to_string(R) + ".DAT").c_str(), "wb");
    for (int G = 0; G < (64 >> R); ++G) Put(F, *Picks[At + static_cast<std::size_t>(G)]);
    At += static_cast<std::size_t>(64 >> R);
    std::fclose(F);
  }
  F = std::fopen((Dir + "/WEIGHTS.DAT").c_str(), "wb");
  for (int W = 1; W <= 6; ++W) Put(F, std::to_string(W));
  std::fclose(F);

  F = std::fopen((Dir + "/TAMBRIX.DAT").c_str(), "wb");
  std::setvbuf(F, nullptr, _IOFBF, 1 << 20);
  for (long E = 0; E < Entries; ++E) {
    Put(F, "Player " + std::to_string(E) + " [" + std::to_string(100 + E % 150) + "]");
    Bracket(Teams, Random, Picks, Rating);
    for (const std::string* P : Picks) Put(F, *P);
  }
  std::fclose(F);
  for (long M = 0; M < PixFiles; ++M) {
    F = std::fopen((Dir + "/P" + std::to_string(M) + ".PIX").c_str(), "wb");
    Put(F, "Pix Player " + std::to_string(M));
    Bracket(Teams, Random, Picks, Rating);
    for (const std::string* P : Picks) Put(F, *P);
    std::fclose(F);
  }
  return 0;
}
