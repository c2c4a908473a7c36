#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace herd::test {

// The folder of this run of the tests: made afresh (mkdtemp, under TMPDIR) the first time a
// test asks, and removed with everything in it when the process ends. ctest runs every test in
// a process of its own, so no two runs share a path, not even the same test in two checkouts
// at once.
inline const std::filesystem::path& runFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string name = ::testing::TempDir() + "herd-test-XXXXXX";
      if (!mkdtemp(name.data())) throw std::runtime_error("no temporary folder in " + name);
      path = name;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

// A file of the current test's own in the run's folder; the test's name keeps the tests of one
// process apart when they run together in it.
inline std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "none";
  for (char& c : test)
    if (c == '/') c = '_';
  return (runFolder() / (test + "_" + name)).string();
}

// A folder of the current test's own, made empty, in the run's folder.
inline std::filesystem::path tempFolder(const std::string& name) {
  const std::filesystem::path path = tempPath(name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace herd::test
