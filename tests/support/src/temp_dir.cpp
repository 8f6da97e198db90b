/*
 * Gives each test a folder of its own and helpers that put files, FIFOs and large sparse files in
 * it. SetUp must make the folder before a helper is used; TearDown removes it, along with the
 * files in outside_ that sparse_file placed elsewhere.
 */
#include "test_support/temp_dir.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <system_error>

namespace test_support {

namespace {

// "Suite.Test" of the running test, with the characters a file name should not hold replaced.
std::string test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      info == nullptr ? "test" : std::string(info->test_suite_name()) + '.' + info->name();
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '_';
  }
  return name;
}

}  // namespace

void temp_dir_test::SetUp() {
  std::string pattern = ::testing::TempDir() + "vitrine-" + std::to_string(::getpid()) + '-' +
                        test_name() + "-XXXXXX";
  // mkdtemp fills in the X characters in place. dir_ is set only on success, so after a failure
  // TearDown finds it empty and removes no folder.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a folder from " << pattern;
  dir_ = pattern;
}

void temp_dir_test::TearDown() {
  std::error_code ignored;
  for (const std::filesystem::path& file : outside_) std::filesystem::remove(file, ignored);
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string temp_dir_test::write_file(std::string_view name, std::string_view text) const {
  const std::filesystem::path path = dir_ / name;
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails late.
  out.close();
  EXPECT_TRUE(out.good()) << "cannot write " << path;
  return path.string();
}

std::string temp_dir_test::make_fifo(std::string_view name) const {
  const std::string path = path_of(name);
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << "cannot make the FIFO " << path;
  return path;
}

std::string temp_dir_test::sparse_file(std::string_view name, std::uint64_t size) {
  const std::filesystem::path places[] = {
      dir_ / name,
      std::filesystem::path("/dev/shm") / (dir_.filename().string() + '-' + std::string(name))};
  for (const std::filesystem::path& path : places) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    // Listed before the size is tried, so a file that cannot be resized is removed too.
    if (path.parent_path() != dir_) outside_.push_back(path);
    // Sets the length without writing data; a file system that refuses the size leads on to the
    // next place.
    const bool sized = ::ftruncate(fd, static_cast<::off_t>(size)) == 0;
    ::close(fd);
    if (sized) return path.string();
  }
  return "";
}

// An empty path tells the caller to skip the row: either it allocates and the address space bound
// is unavailable, or no place took the size.
std::string temp_dir_test::too_large_file(const too_large_size& row) {
  const std::string unavailable = row.allocates ? address_space_bound_unavailable() : "";
  const std::string path = unavailable.empty() ? sparse_file(row.name, row.size) : "";
  if (path.empty()) {
    std::cout << "skipped " << row.name << ": "
              << (unavailable.empty() ? "no file system here takes the size" : unavailable) << '\n';
  }
  return path;
}

std::string temp_dir_test::path_of(std::string_view name) const {
  return (dir_ / name).string();
}

}  // namespace test_support
