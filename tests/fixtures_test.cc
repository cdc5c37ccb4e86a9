// Replays the kept inputs under tests/fixtures/. Each is taken as the fuzz
// target of its kind takes it (a .pl1 or .dbt fixture through its layout
// byte, fuzz/fuzz_layout.h; a .cab fixture is the cabinet itself) and
// converted in a fresh folder through one batch: it must not crash (the
// sanitizer build catches bad reads and writes) and must leave its input as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "fuzz/fuzz_layout.h"
#include "tests/test_support.h"

namespace {

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TESSIVAL_FIXTURES)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

class FixtureReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureReplay, ConvertsAndLeavesTheInputAlone) {
  const std::string& name = GetParam();
  const std::string kept = test::ReadFile(std::string(TESSIVAL_FIXTURES) + "/" + name);
  const auto* bytes = reinterpret_cast<const uint8_t*>(kept.data());
  const std::string kind = Extension(name);
  std::string input;
  if (kind == "pl1") {
    input = fuzz::LayOut(fuzz::InputKind::kPl1, bytes, kept.size());
  } else if (kind == "dbt") {
    input = fuzz::LayOut(fuzz::InputKind::kDbt, bytes, kept.size());
  } else if (kind == "cab") {
    input = kept;
  } else {
    FAIL() << name << ": a fixture is a .pl1, .dbt or .cab file";
  }

  test::TempDir dir;
  const std::string path = dir / name;
  test::WriteFile(path, input);
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  driver.ImportPaths({path});
  driver.ConvertAll();
  // Not EXPECT_EQ: the inputs run to hundreds of KiB.
  EXPECT_TRUE(test::ReadFile(path) == input) << name << ": the input was changed";
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureReplay, ::testing::ValuesIn(FixtureNames()), TestName);

}  // namespace
