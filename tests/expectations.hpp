#pragma once

// What a run of the program should show: success with no output, or exactly one described
// error on standard error with the default description options.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "program.hpp"

namespace vitrine::testing {

// One error as the program prints it. `file` is the source file of its location; the line
// is not pinned down, except for "<unknown>", which always has line 0.
struct printed_error {
  std::string category;
  int code = 1;
  std::string message;
  std::string file;
};

// Made by the device configuration module (code 1) or its loader (code 2).
inline printed_error config_error(std::string message, int code = 1) {
  return {"product-vitrine", code, std::move(message), "device/src/config.cpp"};
}
inline printed_error parse_error(std::string parser_message) {
  return config_error("config JSON parse failed: " + std::move(parser_message));
}
inline printed_error open_error(std::string path) {
  return config_error("config file could not be opened: " + std::move(path), 2);
}
inline printed_error too_large_error(std::string path) {
  return config_error("config file is too large to load: " + std::move(path), 2);
}
// Made by the entry module when standard output refuses the version line.
inline printed_error write_error(std::string reason) {
  return {"product-vitrine", 3, "version could not be written: " + std::move(reason),
          "device/src/app.cpp"};
}
// Made by the command-line reader.
inline printed_error argument_error(std::string message) {
  return {"product-vitrine", 1, std::move(message), "device/src/app.cpp"};
}
// Made by the foundation's or the endpoint library's JSON readers.
inline printed_error foundation_error(std::string message) {
  return {"corvex.config", 1, std::move(message), "<unknown>"};
}
inline printed_error endpoint_error(std::string message) {
  return {"selvo", 1, std::move(message), "<unknown>"};
}

// The run ended by itself, with no signal and no time-out.
inline void expect_clean_end(const run_result& run) {
  EXPECT_FALSE(run.timed_out) << "the program did not finish in time";
  EXPECT_EQ(run.signal, 0) << "the program was ended by a signal; standard error:\n" << run.err;
}

// Exit status 1, nothing on standard output, and standard error holding exactly the error's
// description and a newline.
inline void expect_error(const run_result& run, const printed_error& error) {
  expect_clean_end(run);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  const std::string head = error.category + ":" + std::to_string(error.code) + ": " +
                           error.message + " (" + error.file + ":";
  const std::string_view err = run.err;
  const auto control = std::find_if(err.begin(), err.end() - (err.ends_with('\n') ? 1 : 0),
                                    [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  EXPECT_EQ(control, err.end() - (err.ends_with('\n') ? 1 : 0))
      << "a control byte before the final newline of:\n" << run.err;
  ASSERT_TRUE(err.starts_with(head)) << "standard error:\n"
                                     << run.err << "expected to begin:\n"
                                     << head;
  std::string_view tail = err.substr(head.size());
  if (error.file == "<unknown>") {
    EXPECT_EQ(tail, "0)\n");
    return;
  }
  const std::size_t digits = tail.find_first_not_of("0123456789");
  EXPECT_GT(digits, 0u) << "no line number in:\n" << run.err;
  EXPECT_EQ(tail.substr(digits == std::string_view::npos ? tail.size() : digits), ")\n");
}

// Exit status 0 and no output at all (a configuration check that passed).
inline void expect_quiet_success(const run_result& run) {
  expect_clean_end(run);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

inline void expect_outcome(const run_result& run, const std::optional<printed_error>& error) {
  if (error) {
    expect_error(run, *error);
  } else {
    expect_quiet_success(run);
  }
}

}  // namespace vitrine::testing
