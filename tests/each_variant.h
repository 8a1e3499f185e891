// Runs a test once for each variant of the vector fast paths (plain, SSE2, AVX2); a
// variant this build does not hold or this machine cannot run is skipped.
#pragma once

#include <string>

#include "helpers.h"
#include "vector/vector_kernels.h"

class EachVariant : public PoolDir, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    PoolDir::SetUp();
    for (const VectorKernels* K : RunnableKernels())
      if (std::string(K->Name) == GetParam()) {
        UseKernels(*K);
        return;
      }
    GTEST_SKIP() << GetParam() << " is not in this build or not run by this machine";
  }
  void TearDown() override {
    UseKernels(*RunnableKernels().back());
    PoolDir::TearDown();
  }
};

// The variant's name as the last part of each test's name.
#define RUN_FOR_EACH_VARIANT(Suite)                                                             \
  INSTANTIATE_TEST_SUITE_P(Variant, Suite, ::testing::Values("plain", "SSE2", "AVX2"), \
                           [](const ::testing::TestParamInfo<const char*>& I) { return std::string(I.param); })
