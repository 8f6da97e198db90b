// Memory running out at each allocation in turn, in every function of the program and of
// vitrine-config that allocates and in each whole program run in this process: each call returns
// its value or its documented error, throws nothing and leaves nothing allocated, and the program
// ends with status 0 or with its one line and status 1. Each place of the load that can report
// memory running out is reached, each with its own line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/serialize.hpp>

#include "corvex/error.hpp"
#include "corvex/log.hpp"
#include "test_support/address_space.hpp"
#include "test_support/allocation_sweep.hpp"
#include "test_support/at_once.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/temp_dir.hpp"
#include "vitrine/app.hpp"
#include "vitrine/config.hpp"
#include "vitrine/config_tool.hpp"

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

// What a run that loads a good file applies to the process, the parts of an error description
// and the default logger's level, put back when this goes: each run of the program is a process
// of its own, and the example turns every part of a description off.
class applied_settings_undone {
 public:
  applied_settings_undone() = default;
  applied_settings_undone(const applied_settings_undone&) = delete;
  applied_settings_undone& operator=(const applied_settings_undone&) = delete;
  applied_settings_undone(applied_settings_undone&&) = delete;
  applied_settings_undone& operator=(applied_settings_undone&&) = delete;
  ~applied_settings_undone() {
    corvex::set_default_error_config(errors_);
    corvex::default_logger().set_level(level_);
  }

 private:
  corvex::error_config errors_ = corvex::default_error_config();
  corvex::log_level level_ = corvex::default_logger().level();
};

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
  const test_support::swept swept = sweep_result(
      [&] {
        const applied_settings_undone undone;
        return vitrine::run(unhooked([&] { return options; }));
      },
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
          const applied_settings_undone undone;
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

// vitrine-config: its command line, its run and its report, for both commands on a file that
// loads, one with misspelt keys, one that is not JSON and one that is missing; the pieces it
// is made of; and the whole tool as its main runs it.

const std::string misspelt_text = R"({"dispaly": {}, "display": {"layuot": "2-up"}})";
const std::string broken_text = "{\n  \"display\": {}\n  \"cache\": {}\n}\n";

struct tool_command {
  const char* name;
  vitrine::tool_action action;
  bool strict;
  std::vector<const char*> words;
};
const tool_command tool_commands[] = {
    {"show", vitrine::tool_action::show, false, {"show"}},
    {"check", vitrine::tool_action::check, false, {"check"}},
    {"check --strict", vitrine::tool_action::check, true, {"check", "--strict"}},
};

// A report as one comparable value.
struct report_facts {
  std::optional<error_facts> failure;
  std::string notes;
  std::string output;
  int status = 0;

  friend bool operator==(const report_facts&, const report_facts&) = default;
};

report_facts facts_of_report(const vitrine::tool_report& report) {
  return {.failure = report.failure ? std::optional(test_support::facts_of(*report.failure))
                                    : std::nullopt,
          .notes = report.notes,
          .output = report.output,
          .status = report.status};
}

void PrintTo(const report_facts& facts, std::ostream* out) {
  *out << "status " << facts.status << ", failure "
       << (facts.failure ? testing::PrintToString(*facts.failure) : "none") << ", notes ["
       << facts.notes << "], output of " << facts.output.size() << " bytes";
}

// A run of the tool in this process: what it wrote and its status.
struct tool_outcome {
  std::string out;
  std::string err;
  int status = -1;

  friend bool operator==(const tool_outcome&, const tool_outcome&) = default;
};

void PrintTo(const tool_outcome& got, std::ostream* out) {
  *out << "status " << got.status << ", stdout [" << got.out << "], stderr [" << got.err << "]";
}

// Standard output on /dev/full, where every write fails for want of room, until `restore`.
class full_standard_output {
 public:
  full_standard_output() {
    std::fflush(nullptr);
    saved_ = ::dup(STDOUT_FILENO);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
      ::dup2(full, STDOUT_FILENO);
      ::close(full);
    }
  }
  full_standard_output(const full_standard_output&) = delete;
  full_standard_output& operator=(const full_standard_output&) = delete;
  ~full_standard_output() { restore(); }

  void restore() {
    if (saved_ < 0) return;
    // What the failed writes left in the buffer is dropped, not written later.
    ::__fpurge(stdout);
    std::clearerr(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
};

// One run of the tool in this process: its status and its streams, captured before it starts,
// with /dev/full in place of standard output for a run whose output is refused.
struct captured_run {
  int status = 0;
  std::unique_ptr<test_support::stderr_capture> standard_error;
  std::unique_ptr<test_support::stderr_capture> standard_output;
  std::unique_ptr<full_standard_output> full;
};

// The streams captured with allocation unhooked, so that capturing them fails no allocation.
captured_run capture_run(bool refused_output) {
  return unhooked([&] {
    return captured_run{
        .status = 0,
        .standard_error = std::make_unique<test_support::stderr_capture>(),
        .standard_output = std::make_unique<test_support::stderr_capture>(STDOUT_FILENO),
        .full = refused_output ? std::make_unique<full_standard_output>() : nullptr};
  });
}

// What the run wrote and its status, standard output first put back.
tool_outcome outcome_of(const captured_run& run) {
  if (run.full) run.full->restore();
  return tool_outcome{.out = run.standard_output->finish(),
                      .err = run.standard_error->finish(),
                      .status = run.status};
}

class AllocationSweepTool : public test_support::temp_dir_test {
 protected:
  struct tool_file {
    const char* name;
    std::string path;
  };
  std::vector<tool_file> tool_files() const {
    return {{"the example", example_path},
            {"a misspelt file", write_file("misspelt.json", misspelt_text)},
            {"a syntax error", write_file("broken.json", broken_text)},
            {"a missing file", path_of("missing.json")}};
  }
};

TEST(AllocationSweep, ToolCommandLine) {
  const std::string path = "/a/path/longer/than/a/string/holds/in/itself.json";
  const std::string refused = "--an-argument-longer-than-a-string-holds";
  const error_facts shortage[] = {out_of_memory("parse_tool_command_line")};
  const struct {
    const char* name;
    std::vector<const char*> arguments;
  } rows[] = {
      {"show with a path", {"vitrine-config", "show", "--config", path.c_str()}},
      {"check --strict with a path",
       {"vitrine-config", "check", "--strict", "--config", path.c_str()}},
      {"an unknown argument", {"vitrine-config", "check", refused.c_str()}},
      {"help", {"vitrine-config", "--help"}},
      {"no command", {"vitrine-config"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto call = [&] {
      return vitrine::parse_tool_command_line(static_cast<int>(row.arguments.size()),
                                              row.arguments.data());
    };
    const test_support::swept swept = sweep_result(call, call(), shortage);
    report_points(std::string("parse_tool_command_line, ") + row.name, swept.points);
    expect_each_met(swept.shortages, shortage);
  }
}

// A run whose memory runs out fails with one of the errors of memory running out, and has
// nothing else to say but, for check, where the parser stopped in a text that is not JSON.
TEST_F(AllocationSweepTool, RunTool) {
  std::vector<error_facts> met;
  for (const tool_file& file : tool_files()) {
    const error_facts shortage[] = {out_of_memory("run_tool"), out_of_memory("load_config"),
                                    test_support::too_large(file.path)};
    for (const tool_command& command : tool_commands) {
      const std::string name = std::string(command.name) + ", " + file.name;
      SCOPED_TRACE(name);
      const vitrine::tool_command_line options{
          .action = command.action, .config_path = file.path, .strict = command.strict};
      const report_facts whole = facts_of_report(vitrine::run_tool(options));
      const std::size_t points = sweep_allocations(
          [&] { return vitrine::run_tool(options); },
          [&](const vitrine::tool_report& report, bool failed) {
            const report_facts got = facts_of_report(report);
            if (got == whole) return;
            ASSERT_TRUE(failed) << testing::PrintToString(got);
            ASSERT_TRUE(got.failure.has_value()) << testing::PrintToString(got);
            EXPECT_TRUE(std::ranges::find(shortage, *got.failure) != std::end(shortage))
                << testing::PrintToString(got);
            // Where the parser stopped stays beside a parse error that did not fit.
            EXPECT_TRUE(got.notes.empty() || got.notes == whole.notes) << got.notes;
            EXPECT_EQ(got,
                      (report_facts{
                          .failure = got.failure, .notes = got.notes, .output = "", .status = 1}));
            if (std::ranges::find(met, *got.failure) == met.end()) met.push_back(*got.failure);
          });
      report_points("run_tool, " + name, points);
    }
  }
  const error_facts wanted[] = {out_of_memory("run_tool"), out_of_memory("load_config")};
  expect_each_met(met, wanted);
}

// What print_report writes: everything, or, where memory ran out describing an error, the
// fixed line in its place (or the line of memory running out making the write error), and the
// same status.
TEST_F(AllocationSweepTool, PrintReport) {
  const std::string fixed_line = printed(out_of_memory("print_error"));
  struct row {
    std::string name;
    vitrine::tool_report report;
    bool refused_output;
  };
  std::vector<row> rows;
  for (const tool_file& file : tool_files()) {
    for (const tool_command& command : tool_commands) {
      rows.push_back(
          {.name = std::string(command.name) + ", " + file.name,
           .report = vitrine::run_tool(
               {.action = command.action, .config_path = file.path, .strict = command.strict}),
           .refused_output = false});
    }
  }
  rows.push_back({.name = "show into a full device",
                  .report = vitrine::run_tool({.config_path = example_path}),
                  .refused_output = true});
  std::vector<std::string> met;
  for (const row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto call = [&] {
      captured_run run = capture_run(row.refused_output);
      run.status = vitrine::print_report(row.report);
      return run;
    };
    const tool_outcome whole = outcome_of(call());
    const std::string& whole_err = whole.err;
    const int whole_status = row.refused_output ? 1 : row.report.status;
    const std::size_t points = sweep_allocations(call, [&](const captured_run& run, bool failed) {
      const tool_outcome got = outcome_of(run);
      const std::string& err = got.err;
      EXPECT_EQ(got.status, whole_status);
      EXPECT_EQ(got.out, whole.out);
      if (err == whole_err) return;
      EXPECT_TRUE(failed) << err;
      const std::string first_line = err.substr(0, err.find('\n') + 1);
      if (row.refused_output) {
        EXPECT_TRUE(err == fixed_line || err == printed(out_of_memory("print_report"))) << err;
      } else {
        EXPECT_EQ(first_line, fixed_line);
        EXPECT_EQ(err.substr(first_line.size()), row.report.notes);
      }
      if (std::ranges::find(met, first_line) == met.end()) met.push_back(first_line);
    });
    report_points("print_report, " + row.name, points);
  }
  for (const std::string& line : {fixed_line, printed(out_of_memory("print_report"))}) {
    EXPECT_TRUE(std::ranges::find(met, line) != met.end()) << "never printed " << line;
  }
}

// The pieces: a plain value whose memory runs out is the empty one that no success gives; the
// ignored keys fail with "out of memory"; a place in a text needs no memory at all.
TEST(AllocationSweep, ToolPieces) {
  const boost::json::object written = vitrine::to_json(vitrine::load_config(example_path).value());
  const boost::json::value misspelt = test_support::json(misspelt_text);
  const std::vector<std::string_view> keys = {"a key longer than a string holds", "m~n/o"};
  const auto empty_or_whole = [](auto call) {
    const auto whole = call();
    return sweep_allocations(call, [&](const auto& got, bool failed) {
      if (got == whole) return;
      EXPECT_TRUE(failed);
      EXPECT_TRUE(got.empty());
    });
  };
  report_points("json_pointer", empty_or_whole([&] { return vitrine::json_pointer(keys); }));
  report_points("indented_json", empty_or_whole([&] { return vitrine::indented_json(written); }));
  const error_facts shortage[] = {out_of_memory("ignored_keys")};
  const auto ignored = [&] { return vitrine::ignored_keys(misspelt.as_object(), written); };
  const test_support::swept swept = sweep_result(ignored, ignored(), shortage);
  report_points("ignored_keys", swept.points);
  expect_each_met(swept.shortages, shortage);
  const std::string text = unhooked([] { return broken_text; });
  const vitrine::text_position place = vitrine::position_in(text, 32);
  const std::size_t points =
      sweep_allocations([&] { return vitrine::position_in(text, 32); },
                        [&](const vitrine::text_position& got, bool) { EXPECT_EQ(got, place); });
  EXPECT_EQ(points, 0U);
  report_points("position_in", points);
}

// The whole tool, as main runs it: its own outcome, or status 1 with one line of memory
// running out on standard error (followed by where the parser stopped, when only the
// description of the parse error did not fit) and nothing on standard output.
TEST_F(AllocationSweepTool, Program) {
  const std::string refused = "--an-argument-longer-than-a-string-holds";
  const std::string fixed_line = printed(out_of_memory("print_error"));
  const std::string tool_lines[] = {fixed_line, printed(out_of_memory("parse_tool_command_line")),
                                    printed(out_of_memory("run_tool")),
                                    printed(out_of_memory("print_report"))};
  struct row {
    std::string name;
    std::vector<std::string> arguments;
    bool refused_output = false;
  };
  std::vector<row> rows;
  std::vector<std::string> out_of_memory_lines(std::begin(tool_lines), std::end(tool_lines));
  out_of_memory_lines.push_back(printed(out_of_memory("load_config")));
  for (const tool_file& file : tool_files()) {
    out_of_memory_lines.push_back(printed(test_support::too_large(file.path)));
    for (const tool_command& command : tool_commands) {
      row next{.name = std::string(command.name) + ", " + file.name, .arguments = {}};
      next.arguments.assign(command.words.begin(), command.words.end());
      next.arguments.insert(next.arguments.end(), {"--config", file.path});
      rows.push_back(std::move(next));
    }
  }
  rows.push_back({.name = "an unknown argument", .arguments = {"check", refused}});
  rows.push_back({.name = "help", .arguments = {"--help"}});
  rows.push_back({.name = "no command", .arguments = {}});
  rows.push_back({.name = "show into a full device",
                  .arguments = {"show", "--config", example_path},
                  .refused_output = true});
  std::vector<std::string> met;
  for (const row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<const char*> argv = {"vitrine-config"};
    for (const std::string& argument : row.arguments) argv.push_back(argument.c_str());
    const auto call = [&] {
      captured_run run = capture_run(row.refused_output);
      run.status = vitrine::start_tool(static_cast<int>(argv.size()), argv.data());
      return run;
    };
    const tool_outcome own = outcome_of(call());
    const std::string own_first = own.err.substr(0, own.err.find('\n') + 1);
    // Where the parser stopped follows the parse error's line.
    const std::string own_notes =
        own_first.starts_with("product-vitrine:") ? own.err.substr(own_first.size()) : "";
    const std::size_t points = sweep_allocations(call, [&](const captured_run& run, bool failed) {
      const tool_outcome got = outcome_of(run);
      if (got == own) return;
      EXPECT_TRUE(failed) << testing::PrintToString(got);
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.out, "");
      const std::string first = got.err.substr(0, got.err.find('\n') + 1);
      EXPECT_TRUE(std::ranges::find(out_of_memory_lines, first) != out_of_memory_lines.end())
          << got.err;
      const std::string rest = got.err.substr(first.size());
      EXPECT_TRUE(rest.empty() || rest == own_notes) << got.err;
      if (std::ranges::find(met, first) == met.end()) met.push_back(first);
    });
    report_points("the tool, " + row.name, points);
  }
  for (const std::string& line : tool_lines) {
    EXPECT_TRUE(std::ranges::find(met, line) != met.end()) << "never printed " << line;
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
