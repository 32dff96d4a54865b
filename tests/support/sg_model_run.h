// The random model checks of the containers: a seeded run of operations,
// each applied by the test to the container and to a standard container as
// its model, and compared after each step. The seed fixes the sequence, so
// a failure names a step that the same run reaches again.
#pragma once
#include <gtest/gtest.h>

#include <random>
#include <string>

class ModelRun {
 public:
  explicit ModelRun(uint32_t seed) : rng_(seed) {}

  // A choice from 0 to n - 1.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  // A value that no earlier call gave: "e0", "e1", ...
  std::string Fresh() { return std::string("e") + std::to_string(serial_++); }

  // Calls step(index, op) for steps steps, op a choice from 0 to ops - 1;
  // stops after a step with a fatal failure (an ASSERT in it).
  template <typename Step>
  void Steps(int steps, int ops, Step step) {
    for (int index = 0; index < steps; ++index) {
      const int op = Pick(ops);
      step(index, op);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

 private:
  std::mt19937 rng_;
  int serial_ = 0;
};
