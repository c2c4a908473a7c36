// Saved fuzz inputs, replayed as the fuzz target plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/stress/session.h"

namespace herd::stress {
namespace {

// Directory iteration has no set order, so sorting keeps the cases in the same order from run to
// run. A missing folder throws here.
std::vector<std::string> savedInputs() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(HERD_SAVED_INPUTS))
    if (entry.is_regular_file() && entry.path().extension() == ".bin")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SavedInput : public ::testing::TestWithParam<std::string> {};

TEST_P(SavedInput, PlaysWithinTheInvariants) {
  std::ifstream in(std::string(HERD_SAVED_INPUTS) + "/" + GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. An empty file still decodes, with every read giving 0.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const Session s = decodeSession(bytes.data(), bytes.size(), fuzzLimits());
  const SessionResult r = playSession(s);
  EXPECT_TRUE(r.ok) << describe(s) << "\n" << r.violations;
}

INSTANTIATE_TEST_SUITE_P(Saved, SavedInput, ::testing::ValuesIn(savedInputs()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Cutting four characters relies on savedInputs keeping only names that
                           // end in ".bin". GoogleTest wants unique names of letters, digits and
                           // underscores, and "a-b.bin" and "a_b.bin" would both become "a_b".
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace herd::stress
