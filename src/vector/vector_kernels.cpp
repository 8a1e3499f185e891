/*
 * Builds the key that picks are compared with, and keeps track of which variant of the vector
 * kernels runs. The list of runnable variants is built once, on the first request. If none was
 * chosen before the first use, the last in the list is taken and kept until another is chosen.
 */
#include "vector/vector_kernels.h"

#include <cstring>

#include "vector/vector_variants.h"

void MakeWinnerKey(WinnerKey& Key, std::string_view Winner, bool Played, std::int32_t Weight) {
  std::memset(Key.Text, 0, sizeof Key.Text);
  // A winner of 25 characters gets length 20, which no pick cut to 19 can equal.
  Key.Length = static_cast<std::uint32_t>(std::min(Winner.size(), PickWidth + 1));
  std::memcpy(Key.Text, Winner.data(), std::min(Winner.size(), PickWidth));
  Key.Mask = (std::uint32_t{1} << std::min<std::uint32_t>(Key.Length, PickWidth)) - 1;
  // A round not yet played has empty winners, which an empty pick must not match.
  Key.Weight = Played ? Weight : 0;
  if (!Played) Key.Length = PickWidth + 1;
}

const std::vector<const VectorKernels*>& RunnableKernels() {
  static const std::vector<const VectorKernels*> List = [] {
    std::vector<const VectorKernels*> Variants{&PlainKernels};
#if defined(TAMBRIX_X86_KERNELS)
    __builtin_cpu_init();
    Variants.push_back(&Sse2Kernels);  // the build assumes SSE2 already
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) Variants.push_back(&Avx2Kernels);
#endif
    return Variants;
  }();
  return List;
}

namespace {
const VectorKernels* Active = nullptr;
}  // namespace

const VectorKernels& Kernels() {
  if (__builtin_expect(!Active, 0)) Active = RunnableKernels().back();
  return *Active;
}

void UseKernels(const VectorKernels& Chosen) { Active = &Chosen; }
