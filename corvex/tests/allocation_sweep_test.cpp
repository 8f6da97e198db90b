// Memory running out at each allocation in turn, in every function of the foundation that
// allocates: each run returns its value or its documented error, throws nothing and leaves
// nothing allocated.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/json/serialize.hpp>

#include "corvex/config.hpp"
#include "corvex/error.hpp"
#include "corvex/json_config.hpp"
#include "corvex/log.hpp"
#include "corvex/read_file.hpp"
#include "test_support/address_space.hpp"
#include "test_support/allocation_sweep.hpp"
#include "test_support/at_once.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace json_config = corvex::json_config;
using test_support::error_facts;
using test_support::reader_facts;
using test_support::report_points;
using test_support::success_or_error;
using test_support::sweep_allocations;
using test_support::sweep_result;
using test_support::unhooked;

// The two codes differ so that a mix-up between them shows. The shortage facts built for these
// options carry 2, the value of not_found_code.
constexpr json_config::options reader_options{
    .category = "test.reader", .invalid_code = 1, .not_found_code = 2};

// The kind of failure, or success, of a file reader.
template <class T, class E>
std::expected<void, corvex::file_failure> failure_of(const std::expected<T, E>& got) {
  // Only the kind of outcome is kept: the text or document stays in the caller's temporary and
  // dies with it, so a sweep that calls a reader through here holds nothing of its result from one
  // run to the next.
  if (got) return {};
  // read_file fails with a bare file_failure, the two JSON readers with a file_error that wraps
  // one. The branch is chosen at compile time, since a bare file_failure has no failure member to
  // name.
  if constexpr (std::is_same_v<E, corvex::file_error>) {
    return std::unexpected(got.error().failure);
  } else {
    return std::unexpected(got.error());
  }
}

// A message long enough to need memory of its own.
const std::string long_key(100, 'k');

// Each row calls one reader, on a path that succeeds or on one that ends in its own error. A plain
// run gives the row's expected outcome; the sweep then accepts that outcome or the shortage error.
TEST(AllocationSweep, FieldReaders) {
  // Built before any sweep, so its own allocations are not among those made to fail. The rows pick
  // members by what is wrong with them: "count" is 7 where at most 5 is allowed, "negative" is
  // below zero, and "text" is too long for a string's own buffer, so that even a successful read
  // has to allocate.
  const boost::json::value document = test_support::json(
      R"({"flag": true, "text": "a text longer than a string holds in itself", "count": 7,
          "negative": -1, "small": 3, "mode": "fast", "empty": "", ")" +
      long_key + R"(": 1})");
  const boost::json::object& object = document.as_object();
  // With "flag" the one name allowed, the other members of the document are unknown fields, the
  // 100-byte key among them, so both strict readers given this list end in an error.
  const std::array<std::string_view, 1> only_flag{"flag"};
  const error_facts shortage[] = {reader_facts("test.reader", "out of memory", 2)};
  // Neither 7 nor the long text matches "fast", so the two enum rows reach the wrong-type error
  // and the unknown-text error.
  const std::array<json_config::enum_mapping<int>, 1> modes{{{.name = "fast", .value = 1}}};
  const struct {
    const char* name;
    std::function<corvex::result<void>()> call;
  } rows[] = {
      {"require_object, not an object",
       [&] {
         auto got = json_config::require_object(object.at("count"), long_key, reader_options);
         return success_or_error(std::move(got));
       }},
      {"reject_unknown_fields",
       [&] {
         auto got =
             json_config::reject_unknown_fields(object, only_flag, "context", reader_options);
         return success_or_error(std::move(got));
       }},
      {"require_strict_object",
       [&] {
         auto got =
             json_config::require_strict_object(document, "strict", only_flag, reader_options);
         return success_or_error(std::move(got));
       }},
      {"optional_bool_field, not a boolean",
       [&] {
         auto got = json_config::optional_bool_field(object, "text", false, reader_options);
         return success_or_error(std::move(got));
       }},
      {"optional_string_field, a long text",
       [&] {
         return success_or_error(
             json_config::optional_string_field(object, "text", std::string(), reader_options));
       }},
      {"optional_string_field, not a string",
       [&] {
         return success_or_error(
             json_config::optional_string_field(object, "count", std::string(), reader_options));
       }},
      {"required_string_field, a long text",
       [&] {
         return success_or_error(
             json_config::required_string_field(object, "text", "context", reader_options));
       }},
      {"required_string_field, empty",
       [&] {
         return success_or_error(
             json_config::required_string_field(object, "empty", "context", reader_options));
       }},
      {"optional_uint64_field, negative",
       [&] {
         auto got = json_config::optional_uint64_field(object, "negative", 1, 10, reader_options);
         return success_or_error(std::move(got));
       }},
      {"positive_uint64_field, out of range",
       [&] {
         auto got = json_config::positive_uint64_field(object, "count", 1, 5, reader_options);
         return success_or_error(std::move(got));
       }},
      {"positive_milliseconds_field, not an integer",
       [&] {
         auto got = json_config::positive_milliseconds_field(
             object, "text", std::chrono::milliseconds(1), 10, reader_options);
         return success_or_error(std::move(got));
       }},
      {"optional_int32_field, out of range",
       [&] {
         auto got = json_config::optional_int32_field(object, "count", 0, 0, 5, reader_options);
         return success_or_error(std::move(got));
       }},
      {"optional_enum_field, not a string",
       [&] {
         auto got = json_config::optional_enum_field<int>(object, "count", 0, modes,
                                                          "mode must be fast", reader_options);
         return success_or_error(std::move(got));
       }},
      {"optional_enum_field, an unknown text",
       [&] {
         auto got = json_config::optional_enum_field<int>(
             object, "text", 0, modes, "mode must be fast, or one of the others", reader_options);
         return success_or_error(std::move(got));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken with memory available, before the sweep: for a failing row this is the full error,
    // message included, which a run under shortage must match exactly unless it returns the
    // shortage error.
    const corvex::result<void> expected = row.call();
    report_points(row.name, sweep_result(row.call, expected, shortage).points);
  }
}

// The error makers copy the category, which a long one needs memory for: they still return
// an error, "out of memory" with the category's first 15 bytes, and throw nothing.
TEST(AllocationSweep, ErrorMakers) {
  constexpr json_config::options long_category{
      .category = "a category longer than a string holds", .invalid_code = 1, .not_found_code = 2};
  // "a category long" is exactly 15 bytes, what a libstdc++ string holds without allocating, so
  // the shortened category can be stored when memory has run out.
  const error_facts shortage[] = {reader_facts("a category long", "out of memory", 2)};
  const struct {
    const char* name;
    // noexcept is part of the pointer's type, so this table compiles only while both makers are
    // declared noexcept.
    corvex::error (*make)(json_config::options, std::string) noexcept;
  } rows[] = {{"not_found", json_config::not_found}, {"invalid", json_config::invalid}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto call = [&]() -> corvex::result<void> {
      // The message is copied from long_key inside unhooked, so that the sweep fails the maker's
      // allocations and not the one the test needs for the argument. Without it, a bad_alloc could
      // be thrown here before the maker is entered.
      return corvex::fail(row.make(long_category, unhooked([] { return long_key; })));
    };
    report_points(row.name, sweep_result(call, call(), shortage).points);
  }
}

class AllocationSweepFiles : public test_support::temp_dir_test {};

TEST_F(AllocationSweepFiles, LoadValue) {
  const std::string path = write_file("ok.json", R"({"name": "a text longer than fifteen bytes"})");
  // Which of the two answers comes back depends on the allocation that fails, so either is
  // accepted at every step. Any other error than these and the expected result is a failure.
  const error_facts shortage[] = {
      reader_facts("test.reader", "config file is too large to load", 2),
      reader_facts("test.reader", "out of memory", 2),
  };
  const corvex::result<boost::json::value> expected = json_config::load_value(path, reader_options);
  report_points("load_value",
                sweep_result([&] { return json_config::load_value(path, reader_options); },
                             expected, shortage)
                    .points);
}

// A small file is read whole, then parsed; a large one is parsed a piece at a time, and this
// one ends its first pieces in a string that runs on over them and in a long array.
TEST_F(AllocationSweepFiles, FileReaders) {
  // The text comes to 774,423 bytes: 10 before the long string, 614,400 in it, 12 up to the list,
  // 159,999 of numbers and commas, and 2 to close. That is above the 262,144 of one piece, so the
  // JSON readers take the path of mapped pages, and cuts at 262,144 and 524,288 would both fall
  // inside the string.
  std::string large = R"({"name": ")" + std::string(600 << 10, 'n') + R"(", "list": [)";
  for (int i = 0; i < 40000; ++i) large += i == 0 ? "1.5" : ",1.5";
  large += "]}";
  const std::pair<const char*, std::string> files[] = {
      {"small", R"({"name": "a text longer than fifteen bytes"})"},
      {"large", large},
  };
  // A run may succeed although an allocation failed, if the code found another way. An error is
  // accepted only after a failed allocation, and only as too_large: a shortage reported as
  // cannot_open or invalid_json would blame the file for it.
  const auto expect_text_or_too_large = [](const auto& got, bool failed) {
    if (got) return;
    EXPECT_TRUE(failed);
    EXPECT_EQ(got.error(), corvex::file_failure::too_large);
  };
  for (const auto& [size, text] : files) {
    SCOPED_TRACE(size);
    // Both texts go to the same name, so the three sweeps of one size have to finish before the
    // next round overwrites the file.
    const std::string path = write_file("file.json", text);
    const std::string suffix = std::string(", ") + size;
    // read_file gathers the text in a std::string whatever its size; the choice between a string
    // and mapped pages is made only for the JSON readers.
    report_points("read_file" + suffix,
                  sweep_allocations([&] { return failure_of(corvex::read_file(path)); },
                                    expect_text_or_too_large));
    // Nodes come from the arena's blocks, so few allocations stand for many nodes. The small text
    // of 44 bytes starts with a block of 1 KiB. The large one starts with 16 KiB and goes on in
    // blocks of 774,423 / 32 = 24,200 bytes; its long string, above an eighth of that (3,025),
    // gets a block of its own. A failure part way leaves the blocks to the arena's destructor.
    report_points("read_json_file" + suffix,
                  sweep_allocations([&] { return failure_of(corvex::read_json_file(path)); },
                                    expect_text_or_too_large));
    // Here the storage is Boost.JSON's default one instead of an arena, so containers and long
    // strings allocate one by one, and a failure part way has to free each of them through the
    // destructors of the values.
    report_points("read_json_value" + suffix,
                  sweep_allocations([&] { return failure_of(corvex::read_json_value(path)); },
                                    expect_text_or_too_large));
  }
}

TEST(AllocationSweep, FoundationReaders) {
  const boost::json::value valid =
      test_support::json(R"({"logging": {"level": "debug"}, "errors": {"include_code": false}})");
  // The same document serves three rows: its one key is unknown at the top level and also when the
  // document is handed over as a logging or an errors section. At 100 bytes, a message that quotes
  // the key cannot fit in a string's own buffer.
  const boost::json::value unknown = test_support::json(R"({")" + long_key + R"(": 1})");
  const boost::json::value bad_level = test_support::json(R"({"logging": {"level": "loud"}})");
  // The shortage error carries 2 when a parsed value is read, but 1 in LoadConfig, where the same
  // category is loaded from a file.
  const error_facts shortage[] = {reader_facts("corvex.config", "out of memory", 2)};
  const struct {
    const char* name;
    std::function<corvex::result<void>()> call;
  } rows[] = {
      {"parse_config, valid", [&] { return success_or_error(corvex::parse_config(valid)); }},
      {"parse_config, an unknown key",
       [&] { return success_or_error(corvex::parse_config(unknown)); }},
      {"parse_config, a bad level",
       [&] { return success_or_error(corvex::parse_config(bad_level)); }},
      {"parse_logging_config",
       [&] { return success_or_error(corvex::parse_logging_config(unknown)); }},
      {"parse_error_config", [&] { return success_or_error(corvex::parse_error_config(unknown)); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const corvex::result<void> expected = row.call();
    report_points(row.name, sweep_result(row.call, expected, shortage).points);
  }
}

TEST_F(AllocationSweepFiles, LoadConfig) {
  const error_facts shortage[] = {
      reader_facts("corvex.config", "config file is too large to load", 1),
      reader_facts("corvex.config", "out of memory", 1),
  };
  // The first text is a valid configuration; the second gives include_code a string where a
  // boolean belongs, so its expected outcome is an error and the sweep also covers the making of
  // that error.
  for (const std::string_view text :
       {std::string_view(R"({"logging": {"level": "debug"}})"),
        std::string_view(R"({"errors": {"include_code": "a text longer than fifteen"}})")}) {
    SCOPED_TRACE(text);
    const std::string path = write_file("corvex.json", text);
    const corvex::result<corvex::config> expected = corvex::load_config(path);
    report_points(
        "load_config",
        sweep_result([&] { return corvex::load_config(path); }, expected, shortage).points);
  }
}

TEST(AllocationSweep, Describe) {
  // The source location is given by hand, so the description does not change when lines of this
  // file move.
  const corvex::error e = corvex::make_error(
      "corvex.config", 1, "a message longer than a string holds in itself", {"f.cpp", 3, "f"});
  const std::string whole = e.describe();
  report_points("describe", sweep_allocations([&] { return e.describe(); },
                                              [&](const std::string& got, bool failed) {
                                                if (got == whole) return;
                                                EXPECT_TRUE(failed);
                                                // The fallback is 13 bytes, which fits in a string's
                                                // own buffer, so it can be returned when nothing can
                                                // be allocated. A description cut short is not
                                                // accepted.
                                                EXPECT_EQ(got, "out of memory");
                                              }));
}

// The standard-error sink writes the message where it lies, so a log call needs no memory:
// the line is whole, at every step.
TEST(AllocationSweep, LogThroughTheStandardErrorSink) {
  // At 1 MiB, a copy of the message anywhere on the way to standard error would have to allocate,
  // and the step that fails that allocation would show a missing or broken line.
  const std::string message(1 << 20, 'm');
  // The prefix stops before the line number, which the check leaves open: it asks for this start
  // and for the closing parenthesis and newline.
  const std::string line = "[warn] " + message + " (corvex/tests/allocation_sweep_test.cpp:";
  report_points("log_warn",
                sweep_allocations(
                    [&] {
                      // The capture and the message are both made unhooked, which leaves the log
                      // call as what is swept. The capture is returned, so that the check reads it
                      // after the call and not within the sweep.
                      auto capture =
                          unhooked([] { return std::make_unique<test_support::stderr_capture>(); });
                      corvex::log_warn(unhooked([&] { return message; }));
                      return capture;
                    },
                    [&](const std::unique_ptr<test_support::stderr_capture>& capture, bool) {
                      const std::string written = capture->finish();
                      // The flag for a failed allocation is ignored on purpose: a shortage excuses
                      // nothing here. A mismatch prints a shortened text, since the whole is over
                      // 1 MiB.
                      EXPECT_TRUE(written.starts_with(line) && written.ends_with(")\n"))
                          << test_support::shortened(written);
                    }));
}

// A sink that copies what it is given into memory of its own: a record that memory cannot
// deliver is dropped, whole.
TEST(AllocationSweep, LogThroughASinkThatAllocates) {
  corvex::logger logger;
  std::size_t delivered = 0;
  // The sink's state is larger than std::function keeps in itself, so copying it allocates.
  const std::array<char, 64> padding{};
  logger.set_sink([&delivered, padding](const corvex::log_record& record) {
    // The copy comes before the count: if it throws, the count stays at 0, so delivered tells
    // whole deliveries from dropped ones.
    const std::string copy = record.message;
    static_cast<void>(padding);
    ++delivered;
  });
  const std::string message = "a message longer than a string holds in itself";
  report_points("logger::log", sweep_allocations(
                                   [&] {
                                     // The sweep runs this many times on one counter. Without the
                                     // reset, counts would add up and 1 would no longer mean that
                                     // this run delivered its record.
                                     delivered = 0;
                                     logger.log(corvex::log_level::error,
                                                unhooked([&] { return message; }));
                                     return delivered;
                                   },
                                   [&](std::size_t count, bool failed) {
                                     if (count == 1) return;
                                     EXPECT_TRUE(failed);
                                     EXPECT_EQ(count, 0U);
                                   }));
}

TEST(AllocationSweep, Configure) {
  // The defaults are shared by the whole process, so they are saved here and put back at the end.
  // The checks in between are EXPECT, which does not leave the test early, so a mismatch does not
  // skip the restoring.
  const corvex::error_config saved_errors = corvex::default_error_config();
  const corvex::log_level saved_level = corvex::default_logger().level();
  const corvex::config configuration{.logging = {.level = corvex::log_level::trace},
                                     .errors = {.include_code = false}};
  test_support::stderr_capture quiet;
  report_points("configure", sweep_allocations(
                                 [&] {
                                   // Each run starts from other settings than the ones it applies,
                                   // level info against trace, so the check cannot pass on what an
                                   // earlier run left behind.
                                   corvex::set_default_error_config({});
                                   corvex::set_default_log_level(corvex::log_level::info);
                                   corvex::configure(configuration);
                                   return true;
                                 },
                                 [&](bool, bool) {
                                   // Both arguments are ignored: the configuration has to be fully
                                   // in force at every step, whether or not an allocation failed.
                                   EXPECT_EQ(corvex::default_error_config(), configuration.errors);
                                   EXPECT_EQ(corvex::default_logger().level(),
                                             corvex::log_level::trace);
                                 }));
  corvex::set_default_error_config(saved_errors);
  corvex::set_default_log_level(saved_level);
}

TEST(AllocationSweep, Writers) {
  const corvex::config configuration{.logging = {.level = corvex::log_level::critical},
                                     .errors = {}};
  const boost::json::object whole = corvex::to_json(configuration);
  report_points("to_json", sweep_allocations([&] { return corvex::to_json(configuration); },
                                             [&](const boost::json::object& got, bool failed) {
                                               if (got == whole) return;
                                               EXPECT_TRUE(failed);
                                               // Under shortage the object is empty or complete;
                                               // one with some members missing could be taken for a
                                               // real configuration.
                                               EXPECT_TRUE(got.empty());
                                             }));
}

// What a loader returns is an ordinary value: many threads copy, write and read the same
// const result at once, and ThreadSanitizer sees no race.
TEST_F(AllocationSweepFiles, SharedLoadConfig) {
  const std::string path = write_file(
      "corvex.json", R"({"logging": {"level": "warn"}, "errors": {"include_code": false}})");
  const corvex::result<corvex::config> loaded = corvex::load_config(path);
  ASSERT_TRUE(loaded.has_value());
  // Serialized once before the threads start, as the reference that each of their 50 rounds is
  // compared with.
  const std::string written = boost::json::serialize(corvex::to_json(*loaded));
  test_support::at_once(8, [&](std::size_t) {
    for (int round = 0; round < 50; ++round) {
      const corvex::result<corvex::config> copy = loaded;
      EXPECT_EQ(copy, loaded);
      EXPECT_EQ(boost::json::serialize(corvex::to_json(*loaded)), written);
      EXPECT_EQ(loaded->logging.level, corvex::log_level::warn);
    }
  });
}

// The values the readers hand out are ordinary values too: load_value's, and the copy that
// json_document::value() takes out of a document that is gone before the threads start. Many
// threads copy, write and read the same const value at once; a value that still used the
// document's arena would race in its allocator (and dangle once the document is gone).
TEST_F(AllocationSweepFiles, SharedValues) {
  const std::string text =
      R"({"logging": {"level": "warn"}, "names": ["a long name of a device"]})";
  const std::string path = write_file("values.json", text);
  // In the second row the three value() calls unwrap the document, copy its value out into default
  // storage, and unwrap that copy. The document is a temporary, so it and its arena are gone when
  // the lambda returns.
  const struct {
    const char* name;
    std::function<boost::json::value()> take;  // throws, failing the test, should it fail
  } rows[] = {
      {"load_value", [&] { return json_config::load_value(path, reader_options).value(); }},
      {"json_document::value()",
       [&] { return corvex::read_json_file(path).value().value().value(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const boost::json::value shared = row.take();
    const std::string written = boost::json::serialize(shared);
    test_support::at_once(8, [&](std::size_t) {
      for (int round = 0; round < 50; ++round) {
        const boost::json::value copy = shared;
        EXPECT_EQ(copy, shared);
        EXPECT_EQ(boost::json::serialize(shared), written);
        EXPECT_EQ(shared.at("logging").at("level"), "warn");
      }
    });
  }
}

// The cases as they were first found: memory really running out, under a bound on the address
// space, with a document or a message of 16 MiB made before it.
const std::string huge_key(std::size_t{16} << 20, 'k');

TEST(AddressSpaceBound, AHugeUnknownKey) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const std::string& key = huge_key;
  const boost::json::value document = test_support::json(R"({")" + key + R"(": 1})");
  // The result is made under the bound but has to outlive it, and the optional gives it a place
  // outside the inner block. The checks then run with the bound lifted, since they may need memory
  // themselves.
  std::optional<corvex::result<corvex::config>> read;
  {
    // 4 MiB to spare cannot hold another copy of the 16 MiB key, so an error message that quotes
    // it cannot be built. The document, with its own copy of the key, is made before the bound for
    // the same reason.
    const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                  (std::size_t{4} << 20));
    read.emplace(corvex::parse_config(document));
  }
  ASSERT_FALSE(read->has_value());
  EXPECT_EQ(test_support::facts_of(read->error()),
            reader_facts("corvex.config", "out of memory", 2));
}

TEST(AddressSpaceBound, AHugeLogLine) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const std::string& key = huge_key;
  // The sizes lie on both sides of the 16 MiB message: 1 and 8 have no room for a copy of it, 17
  // and 24 have room for one but not for two. The line has to be whole in each case.
  for (const std::size_t room_mib : {1, 8, 17, 24}) {
    SCOPED_TRACE(std::to_string(room_mib) + " MiB to spare");
    test_support::stderr_capture capture;
    // Copied before the bound and then moved into the call, so passing the message takes no new
    // memory.
    std::string message = key;
    std::uint32_t line = 0;
    {
      const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                    (room_mib << 20));
      // The log call has to stay on the very next line: anything put between the two, even a
      // comment, makes the expected line number wrong.
      line = __LINE__ + 1;
      corvex::log_warn(std::move(message));
    }
    const std::string written = capture.finish();
    EXPECT_TRUE(written == "[warn] " + key + " (corvex/tests/allocation_sweep_test.cpp:" +
                               std::to_string(line) + ")\n")
        << test_support::shortened(written);
  }
}

}  // namespace
