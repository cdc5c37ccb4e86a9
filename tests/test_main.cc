// The tests' main: GoogleTest's, after the process is readied for
// unattended runs (test::PrepareTestProcess).
#include <gtest/gtest.h>

#include "tests/test_support.h"

int main(int argc, char** argv) {
  test::PrepareTestProcess();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
