#pragma once

// A folder of its own for every test that writes files.

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace test_support {

// A fresh folder under the test temporary folder, made before each test and removed after it.
// Its name holds the process number and the test's name, and mkdtemp makes it unique, so two
// copies of a suite that run at once (two build folders, two ctest runs) never share a file.
class temp_dir_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `text` to the file `name` in the folder and returns the file's path.
  std::string write_file(std::string_view name, std::string_view text) const;
  // Makes the FIFO `name` in the folder and returns its path.
  std::string make_fifo(std::string_view name) const;
  // The path of `name` in the folder; nothing is made.
  [[nodiscard]] std::string path_of(std::string_view name) const;
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace test_support
