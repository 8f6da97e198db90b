#pragma once

// A folder of its own for every test that writes files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/address_space.hpp"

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
  // A file `name` of `size` bytes of which nothing is on disk, in the folder, or in /dev/shm
  // (removed after the test as well) when the folder's file system refuses the size; an empty
  // text when both refuse it.
  std::string sparse_file(std::string_view name, std::uint64_t size);
  // The sparse file of the row, or an empty text (the reason printed) when this machine cannot
  // take part: the file systems refuse the size, or the row needs an allocation to fail and
  // a bound on the address space cannot make it fail here.
  std::string too_large_file(const too_large_size& row);
  // The path of `name` in the folder; nothing is made.
  [[nodiscard]] std::string path_of(std::string_view name) const;
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::filesystem::path> outside_;  // files made outside the folder
};

}  // namespace test_support
