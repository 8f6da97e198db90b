// Memory running out at each allocation in turn, in every function of the program that
// allocates and in the whole program run in this process: each call returns its value or its
// documented error, throws nothing and leaves nothing allocated, and the program ends with
// status 0 or with its one line and status 1. Each place of the load that can report memory
// running out is reached, each with its own line.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/serialize.hpp>

#include "corvex/error.hpp"
#include "test_support/address_space.hpp"
#include "test_support/allocation_sweep.hpp"
#include "test_support/at_once.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/temp_dir.hpp"
#include "vitrine/app.hpp"
#include "vitrine/config.hpp"

namespace {

using test_support::error_facts;
using test_support::out_of_memory;
using test_support::reader_facts;
using test_support::report_points;
using test_support::success_or_error;
using test_support::sweep_allocations;
using test_support::sweep_result;
using test_support::unhooked;

const std::string example_path = test_support::source_path("examples/vitrine-non-defaults.json");

// Each error in `wanted` is among those a sweep met.
void expect_each_met(const std::vector<error_facts>& met, std::span<const error_facts> wanted) {
  for (const error_facts& facts : wanted) {
    EXPECT_TRUE(std::ranges::find(met, facts) != met.end())
        << "never met " << testing::PrintToString(facts);
  }
}

TEST(AllocationSweep, CommandLine) {
  const std::string path = "/a/path/longer/than/a/string/holds/in/itself.json";
  const std::string refused = "--an-argument-longer-than-a-string-holds";
  const error_facts shortage[] = {out_of_memory("parse_command_line")};
  const struct {
    const char* name;
    std::vector<const char*> arguments;
  } rows[] = {
      {"a path", {"vitrine-device", "--check-config", "--config", path.c_str()}},
      {"an unknown argument", {"vitrine-device", refused.c_str()}},
      {"help", {"vitrine-device", "--help"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto call = [&] {
      return vitrine::parse_command_line(static_cast<int>(row.arguments.size()),
                                         row.arguments.data());
    };
    const auto expected = call();
    const test_support::swept swept = sweep_result(call, expected, shortage);
    report_points(std::string("parse_command_line, ") + row.name, swept.points);
    expect_each_met(swept.shortages, shortage);
  }
}

TEST(AllocationSweep, ParseConfig) {
  const boost::json::value example = test_support::json(unhooked([] {
    std::string text;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(example_path.c_str(), "rb"), &std::fclose);
    for (int byte; file != nullptr && (byte = std::fgetc(file.get())) != EOF;) {
      text += static_cast<char>(byte);
    }
    return text;
  }));
  // The example's foundation section needs no memory, so its shortage is never met here.
  const error_facts met[] = {reader_facts("selvo", "out of memory", 2),
                             out_of_memory("parse_config")};
  const error_facts shortage[] = {met[0], met[1],
                                  reader_facts("corvex.config", "out of memory", 2)};
  const vitrine::config expected = vitrine::parse_config(example).value();
  const test_support::swept swept =
      sweep_result([&] { return vitrine::parse_config(example); },
                   corvex::result<vitrine::config>(expected), shortage);
  report_points("parse_config", swept.points);
  expect_each_met(swept.shortages, met);
}

class AllocationSweepFiles : public test_support::temp_dir_test {};

// The loader's own places: the file too large to read or to copy from, and the error about it
// too large to make.
TEST_F(AllocationSweepFiles, LoadConfig) {
  const error_facts shortage[] = {test_support::too_large(example_path),
                                  out_of_memory("load_config")};
  const corvex::result<vitrine::config> expected = vitrine::load_config(example_path);
  ASSERT_TRUE(expected.has_value());
  const test_support::swept swept =
      sweep_result([&] { return vitrine::load_config(example_path); }, expected, shortage);
  report_points("load_config", swept.points);
  expect_each_met(swept.shortages, shortage);
}

TEST_F(AllocationSweepFiles, Run) {
  const vitrine::command_line options{.config_path = example_path,
                                      .check_config = true,
                                      .health_check = false,
                                      .print_version = false};
  const error_facts shortage[] = {test_support::too_large(example_path),
                                  out_of_memory("load_config")};
  const test_support::swept swept =
      sweep_result([&] { return vitrine::run(unhooked([&] { return options; })); },
                   corvex::result<void>(), shortage);
  report_points("run", swept.points);
  expect_each_met(swept.shortages, shortage);
}

// The whole program, as main runs it: status 0 with nothing on standard error, or status 1
// with one line, the run's own or one of memory running out.
TEST_F(AllocationSweepFiles, Program) {
  const std::string refused = "--an-argument-longer-than-a-string-holds";
  const std::string invalid = write_file("invalid.json", R"({"display": {"dither": 1}})");
  const std::string fixed_line = printed(out_of_memory("print_error"));
  const std::string load_config = printed(out_of_memory("load_config"));
  const std::string command_line = printed(out_of_memory("parse_command_line"));
  // The loader's own "out of memory" needs the description of an error to fail after its own
  // message was made, which one failing allocation never does: it may be met, but need not.
  const struct {
    const char* name;
    std::vector<const char*> arguments;
    std::string own_line;          // empty for a run that succeeds
    std::vector<std::string> met;  // the lines of memory running out, each met in the sweep
  } rows[] = {
      {"the example",
       {"vitrine-device", "--check-config", "--config", example_path.c_str()},
       "",
       {printed(test_support::too_large(example_path)), command_line, fixed_line}},
      {"a configuration the device refuses",
       {"vitrine-device", "--check-config", "--config", invalid.c_str()},
       printed(test_support::config_invalid("display configuration is invalid")),
       {printed(test_support::too_large(invalid)), command_line, fixed_line}},
      {"an unknown argument",
       {"vitrine-device", refused.c_str()},
       printed(test_support::argument_invalid("unknown argument: " + refused)),
       {command_line, fixed_line}},
  };
  struct ending {
    int status;
    std::unique_ptr<test_support::stderr_capture> standard_error;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> met;
    const std::size_t points = sweep_allocations(
        [&] {
          ending end{.status = 0, .standard_error = unhooked([] {
                                    return std::make_unique<test_support::stderr_capture>();
                                  })};
          end.status = vitrine::start(static_cast<int>(row.arguments.size()), row.arguments.data());
          return end;
        },
        [&](const ending& end, bool failed) {
          const std::string written = end.standard_error->finish();
          if (row.own_line.empty() && end.status == 0 && written.empty()) return;
          ASSERT_EQ(end.status, 1) << written;
          if (written == row.own_line) return;
          EXPECT_TRUE(failed) << written;
          EXPECT_TRUE(std::ranges::find(row.met, written) != row.met.end() ||
                      written == load_config)
              << written;
          if (std::ranges::find(met, written) == met.end()) met.push_back(written);
        });
    report_points(std::string("the program, ") + row.name, points);
    for (const std::string& line : row.met) {
      EXPECT_TRUE(std::ranges::find(met, line) != met.end()) << "never printed " << line;
    }
  }
}

TEST(AllocationSweep, PrintError) {
  const corvex::error failure = corvex::make_error(
      "product-vitrine", 1, "a message longer than a string holds in itself", {"f.cpp", 3, "f"});
  const std::string whole = failure.describe() + "\n";
  const std::string fixed_line = printed(out_of_memory("print_error"));
  const std::size_t points = sweep_allocations(
      [&] {
        auto capture = unhooked([] { return std::make_unique<test_support::stderr_capture>(); });
        vitrine::print_error(failure);
        return capture;
      },
      [&](const std::unique_ptr<test_support::stderr_capture>& capture, bool failed) {
        const std::string written = capture->finish();
        if (written == whole) return;
        EXPECT_TRUE(failed);
        EXPECT_EQ(written, fixed_line);
      });
  report_points("print_error", points);
}

TEST(AllocationSweep, EscapeControlBytes) {
  const std::string text = "a text\nthat holds control bytes\x1b[31m and more";
  const std::string whole = vitrine::escape_control_bytes(text);
  report_points("escape_control_bytes",
                sweep_allocations([&] { return vitrine::escape_control_bytes(text); },
                                  [&](const std::string& got, bool failed) {
                                    if (got == whole) return;
                                    EXPECT_TRUE(failed);
                                    EXPECT_EQ(got, "");
                                  }));
}

// A writer whose memory runs out gives an empty object; every other outcome is the whole one.
TEST(AllocationSweep, Writers) {
  const vitrine::config configuration = vitrine::load_config(example_path).value();
  const struct {
    const char* name;
    std::function<boost::json::object()> call;
  } rows[] = {
      {"to_json, runtime", [&] { return vitrine::to_json(configuration.runtime); }},
      {"to_json, database", [&] { return vitrine::to_json(configuration.database); }},
      {"to_json, cloud", [&] { return vitrine::to_json(configuration.cloud); }},
      {"to_json, portal", [&] { return vitrine::to_json(configuration.portal); }},
      {"to_json, wifi", [&] { return vitrine::to_json(configuration.wifi); }},
      {"to_json, cache", [&] { return vitrine::to_json(configuration.cache); }},
      {"to_json, display", [&] { return vitrine::to_json(configuration.display); }},
      {"to_json, config", [&] { return vitrine::to_json(configuration); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const boost::json::object whole = row.call();
    report_points(row.name,
                  sweep_allocations(row.call, [&](const boost::json::object& got, bool failed) {
                    if (got == whole) return;
                    EXPECT_TRUE(failed);
                    EXPECT_TRUE(got.empty());
                  }));
  }
}

// What the loader returns is an ordinary value: many threads copy, write and read the same
// const result at once, and ThreadSanitizer sees no race.
TEST(SharedResults, LoadConfig) {
  const corvex::result<vitrine::config> loaded = vitrine::load_config(example_path);
  ASSERT_TRUE(loaded.has_value());
  const std::string written = boost::json::serialize(vitrine::to_json(*loaded));
  test_support::at_once(8, [&](std::size_t) {
    for (int round = 0; round < 50; ++round) {
      const corvex::result<vitrine::config> copy = loaded;
      EXPECT_TRUE(copy == loaded);
      EXPECT_EQ(boost::json::serialize(vitrine::to_json(*loaded)), written);
      EXPECT_EQ(loaded->cloud.endpoint.timeout_ms.count(), 8000);
    }
  });
}

// The cases as they were first found: memory really running out, under a bound on the address
// space, with a document of 16 MiB made before it: an unknown key of an endpoint, which
// selvo reports, and a path of the device's own, which its readers copy.
TEST(AddressSpaceBound, AHugeDocument) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const std::string huge(std::size_t{16} << 20, 'k');
  const struct {
    const char* name;
    std::string text;
    error_facts shortage;
  } rows[] = {
      {"an unknown key of an endpoint",
       R"({"cloud": {"endpoint": {"name": "x", ")" + huge + R"(": 1}}})",
       reader_facts("selvo", "out of memory", 2)},
      {"a path", R"({"runtime": {"assets_path": ")" + huge + R"("}})",
       out_of_memory("parse_config")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const boost::json::value document = test_support::json(row.text);
    std::optional<corvex::result<vitrine::config>> read;
    {
      const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                    (std::size_t{4} << 20));
      read.emplace(vitrine::parse_config(document));
    }
    ASSERT_FALSE(read->has_value());
    EXPECT_EQ(test_support::facts_of(read->error()), row.shortage);
  }
}

}  // namespace
