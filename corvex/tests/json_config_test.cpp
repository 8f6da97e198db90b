/*
 * Runs the json_config readers, object checks and file loader over tables of small JSON inputs and
 * compares what comes back with the expected value or error. For the field readers, a factory
 * binds the fallback and limits into a closure, the closure calls one reader on the key "field",
 * and outcome_of turns the typed result into text or an error, so a single loop can check results
 * of different types. Errors are compared by category, message and code together, built by
 * reader_facts from the values in opts. The later tests check pointers into the parsed value,
 * braced lists, ownership of the error category, and loading from disk, where no descriptor may
 * stay open.
 */
#include "corvex/json_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/serialize.hpp>

#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace json_config = corvex::json_config;
using namespace std::string_literals;
using test_support::facts_of;
using test_support::json;
using test_support::reader_facts;

// The two codes differ on purpose of the checks: 11 is expected where the input is wrong and 12
// where a file can't be found or read. With equal codes, a reader that mixed them up would still
// pass.
constexpr json_config::options opts{"test.readers", 11, 12};
// The build must define this macro. Paths are formed by appending a slash and a file name, and the
// folder itself is also used as a path that names a directory.
const std::string data_dir = CORVEX_TEST_DATA_DIR;

// What a reader gave: its value written as text, or its error.
struct outcome {
  // outcome_of fills exactly one of the two members. The row loop relies on that: when the member
  // it wants is empty, it reads the other one for the failure text.
  std::optional<std::string> value;
  std::optional<corvex::error> error;
};

enum class mode { none, tls, dtls };
// The names a document may use, matched whole and with case. "tls" is found, while "TLS", "tl" and
// "tls " with a trailing space are refused.
constexpr json_config::enum_mapping<mode> modes[] = {
    {"none", mode::none}, {"tls", mode::tls}, {"dtls", mode::dtls}};
// Handed to the reader and expected back word for word, with no field name put in front. It covers
// unknown names only; a value that isn't a string gives "field must be a string" instead.
constexpr std::string_view mode_message = "endpoint security mode must be none, tls, or dtls";

// One overload for each value type the readers return, chosen by outcome_of. Don't pass a string
// literal: a pointer converts to bool more readily than to std::string, so text("abc") would pick
// this overload and give "true".
std::string text(bool v) {
  return v ? "true" : "false";
}
std::string text(const std::string& v) {
  return v;
}
std::string text(std::uint64_t v) {
  return std::to_string(v);
}
std::string text(std::int32_t v) {
  return std::to_string(v);
}
// The unit is part of the text, so a count of 1500 becomes "1500ms" and a duration can't be
// mistaken for a bare integer in a row.
std::string text(std::chrono::milliseconds v) {
  return std::to_string(v.count()) + "ms";
}
std::string text(mode v) {
  // The last branch takes whatever is neither none nor tls, so a new enumerator would be printed
  // as "dtls" until it gets a branch here.
  return v == mode::none ? "none" : v == mode::tls ? "tls" : "dtls";
}

// The text overloads must stand above this template. For types such as bool, std::uint64_t and
// std::string, the call is resolved among the functions already declared here; an overload for
// such a type added further down would not be found.
template <class T>
outcome outcome_of(const corvex::result<T>& r) {
  if (r) return {text(*r), std::nullopt};
  return {std::nullopt, r.error()};
}

// One reader with its arguments; every reader reads the key "field".
struct reader {
  std::string name;
  // Hides the reader's own result type, which lets readers of booleans, strings, integers,
  // durations and modes sit in the same table.
  std::function<outcome(const boost::json::object&)> read;
};

// The closure copies fallback because it runs long after this call has returned; a reference would
// dangle by then. The same holds for the other factories that take arguments. opts has static
// storage and needs no capture.
reader boolean(bool fallback) {
  return {"optional_bool_field(" + text(fallback) + ")", [=](const boost::json::object& o) {
            return outcome_of(json_config::optional_bool_field(o, "field", fallback, opts));
          }};
}
reader text_field(std::string fallback) {
  return {"optional_string_field(" + fallback + ")", [=](const boost::json::object& o) {
            return outcome_of(json_config::optional_string_field(o, "field", fallback, opts));
          }};
}
// The second name is the label of the enclosing object and leads the message: "endpoint field is
// required". A missing key, null and a number share that message, while an empty string has its
// own, "endpoint field must not be empty".
reader required() {
  return {"required_string_field", [](const boost::json::object& o) {
            return outcome_of(json_config::required_string_field(o, "field", "endpoint", opts));
          }};
}
// The maximum is inclusive and applies to a value from the document, not to the fallback. With
// fallback 500 and maximum 100, an empty object gives 500, a field of 100 gives 100, and a field
// of 101 is out of range.
reader uint64(std::uint64_t fallback, std::uint64_t maximum) {
  return {
      "optional_uint64_field(" + text(fallback) + ", max " + text(maximum) + ")",
      [=](const boost::json::object& o) {
        return outcome_of(json_config::optional_uint64_field(o, "field", fallback, maximum, opts));
      }};
}
// The fallback is held to the positive rule but not to the maximum. On an empty object, fallback 0
// fails with "field must be positive", while fallback 5 with maximum 3 gives 5; a field of 4 in
// the document is then out of range.
reader positive(std::uint64_t fallback, std::uint64_t maximum) {
  return {
      "positive_uint64_field(" + text(fallback) + ", max " + text(maximum) + ")",
      [=](const boost::json::object& o) {
        return outcome_of(json_config::positive_uint64_field(o, "field", fallback, maximum, opts));
      }};
}
// The fallback is signed, as a millisecond count is, while the maximum is unsigned and may exceed
// what a duration can hold. The label uses std::to_string for the fallback because text has no
// overload for a signed 64-bit integer and the call would be ambiguous.
reader millis(std::int64_t fallback, std::uint64_t maximum) {
  return {
      "positive_milliseconds_field(" + std::to_string(fallback) + ", max " + text(maximum) + ")",
      [=](const boost::json::object& o) {
        return outcome_of(json_config::positive_milliseconds_field(
            o, "field", std::chrono::milliseconds(fallback), maximum, opts));
      }};
}
// Both limits are inclusive and the range check must come before narrowing to 32 bits. With limits
// -10 to 10, the rows try 4294967297 and -4294967295, which would both become 1 if cut to 32 bits
// first, and 18446744073709551615, which would become -1. Each would then look in range, so the
// rows expect "field is out of range".
reader int32(std::int32_t fallback, std::int32_t minimum, std::int32_t maximum) {
  return {"optional_int32_field(" + text(fallback) + ", " + text(minimum) + " to " + text(maximum) +
              ")",
          [=](const boost::json::object& o) {
            return outcome_of(
                json_config::optional_int32_field(o, "field", fallback, minimum, maximum, opts));
          }};
}
reader enumeration(mode fallback) {
  return {"optional_enum_field(" + text(fallback) + ")", [=](const boost::json::object& o) {
            return outcome_of(json_config::optional_enum_field<mode>(o, "field", fallback, modes,
                                                                     mode_message, opts));
          }};
}

struct expectation {
  bool ok;
  // The value as text when ok is true, the full error message when it is false.
  std::string text;
};
// Takes a std::string so that a row can expect a NUL inside a value: "a\0b"s keeps its three
// characters, while a plain literal would end after the a.
expectation gives(std::string value) {
  return {true, std::move(value)};
}
expectation fails(std::string message) {
  return {false, std::move(message)};
}

// The ends of the integer types, used as limits so that a row can step just past them. For the
// signed type, 2147483647 is accepted and 2147483648 is out of range.
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();

// An absent key gives the fallback, but a key that is present with null is an error, not an
// absence. Keys match with case, so "Field" counts as absent. A row is independent of the others
// and may be added anywhere in its group.
TEST(FieldReaders, ValuesAndMessages) {
  struct row {
    reader read;
    // Must parse to a JSON object, because the loop looks for one before it calls the reader.
    std::string document;
    expectation expected;
  };
  // The messages for numbers depend on how Boost.JSON stores them. A fraction or exponent makes a
  // double, so 5.0 and 1e3 are "must be an integer" although their values are whole.
  // 18446744073709551616 is one more than an unsigned 64-bit integer holds and also becomes a
  // double, so it gives that message too, not the range one. 9223372036854775808 still fits as
  // unsigned and is read exactly. A negative integer is reported as negative before the maximum
  // matters.
  const row rows[] = {
      // Booleans.
      {boolean(false), R"({})", gives("false")},
      {boolean(true), R"({})", gives("true")},
      {boolean(false), R"({"field": true})", gives("true")},
      {boolean(true), R"({"field": false})", gives("false")},
      {boolean(false), R"({"Field": true})", gives("false")},
      {boolean(true), R"({"field": "true"})", fails("field must be a boolean")},
      {boolean(true), R"({"field": 1})", fails("field must be a boolean")},
      {boolean(false), R"({"field": 0})", fails("field must be a boolean")},
      {boolean(true), R"({"field": null})", fails("field must be a boolean")},

      // Optional strings.
      {text_field("dflt"), R"({})", gives("dflt")},
      {text_field("dflt"), R"({"field": ""})", gives("")},
      {text_field("dflt"), R"({"field": "abc"})", gives("abc")},
      {text_field("dflt"), R"({"field": "a\u0000b"})", gives("a\0b"s)},
      {text_field("dflt"), R"({"field": 5})", fails("field must be a string")},
      {text_field("dflt"), R"({"field": false})", fails("field must be a string")},
      {text_field("dflt"), R"({"field": ["a"]})", fails("field must be a string")},
      {text_field("dflt"), R"({"field": null})", fails("field must be a string")},

      // Required strings.
      {required(), R"({"field": "lan"})", gives("lan")},
      {required(), R"({})", fails("endpoint field is required")},
      {required(), R"({"field": null})", fails("endpoint field is required")},
      {required(), R"({"field": 5})", fails("endpoint field is required")},
      {required(), R"({"field": ""})", fails("endpoint field must not be empty")},

      // Unsigned integers.
      {uint64(7, 100), R"({})", gives("7")},
      {uint64(500, 100), R"({})", gives("500")},
      {uint64(7, 100), R"({"other": 1, "field": 5})", gives("5")},
      {uint64(7, 100), R"({"field": 0})", gives("0")},
      {uint64(7, 100), R"({"field": -0})", gives("0")},
      {uint64(7, 100), R"({"field": 100})", gives("100")},
      {uint64(7, 100), R"({"field": 101})", fails("field is out of range")},
      {uint64(7, 100), R"({"field": -1})", fails("field must not be negative")},
      {uint64(7, 100), R"({"field": -9223372036854775808})", fails("field must not be negative")},
      {uint64(7, 100), R"({"field": 5.0})", fails("field must be an integer")},
      {uint64(7, 5000), R"({"field": 1e3})", fails("field must be an integer")},
      {uint64(7, 100), R"({"field": -1.0})", fails("field must be an integer")},
      {uint64(7, 100), R"({"field": "5"})", fails("field must be an integer")},
      {uint64(7, 100), R"({"field": true})", fails("field must be an integer")},
      {uint64(7, 100), R"({"field": null})", fails("field must be an integer")},
      {uint64(7, 100), R"({"field": [5]})", fails("field must be an integer")},
      {uint64(7, 100), R"({"field": {}})", fails("field must be an integer")},
      {uint64(7, 100), R"({"field": 18446744073709551615})", fails("field is out of range")},
      {uint64(7, u64_max), R"({"field": 18446744073709551616})", fails("field must be an integer")},
      {uint64(0, u64_max), R"({"field": 18446744073709551615})", gives("18446744073709551615")},
      {uint64(0, u64_max), R"({"field": 9223372036854775808})", gives("9223372036854775808")},
      {uint64(0, 9223372036854775808u), R"({"field": 9223372036854775809})",
       fails("field is out of range")},
      {uint64(0, 0), R"({"field": 0})", gives("0")},
      {uint64(0, 0), R"({"field": 1})", fails("field is out of range")},

      // Positive unsigned integers.
      {positive(7, 100), R"({})", gives("7")},
      {positive(5, 3), R"({})", gives("5")},
      {positive(0, 100), R"({})", fails("field must be positive")},
      {positive(7, 100), R"({"field": 1})", gives("1")},
      {positive(7, 100), R"({"field": 100})", gives("100")},
      {positive(7, 100), R"({"field": 0})", fails("field must be positive")},
      {positive(7, 100), R"({"field": 101})", fails("field is out of range")},
      {positive(5, 3), R"({"field": 4})", fails("field is out of range")},
      {positive(7, 100), R"({"field": -1})", fails("field must not be negative")},
      {positive(7, 100), R"({"field": 5.0})", fails("field must be an integer")},
      {positive(7, 100), R"({"field": null})", fails("field must be an integer")},

      // Positive durations in milliseconds.
      {millis(250, 60000), R"({})", gives("250ms")},
      {millis(500, 100), R"({})", gives("500ms")},
      {millis(0, 100), R"({})", fails("field must be positive")},
      {millis(250, 60000), R"({"field": 1500})", gives("1500ms")},
      {millis(250, 60000), R"({"field": 60000})", gives("60000ms")},
      {millis(250, 60000), R"({"field": 60001})", fails("field is out of range")},
      {millis(250, 60000), R"({"field": 0})", fails("field must be positive")},
      {millis(250, 60000), R"({"field": -5})", fails("field must not be negative")},
      {millis(250, 60000), R"({"field": 1.5})", fails("field must be an integer")},
      {millis(250, 60000), R"({"field": "10"})", fails("field must be an integer")},
      // A count above the signed range cannot be a duration, whatever the maximum says.
      {millis(250, 18446744073709551615u), R"({"field": 9223372036854775807})",
       gives("9223372036854775807ms")},
      {millis(250, 18446744073709551615u), R"({"field": 9223372036854775808})",
       fails("field is out of range")},

      // Signed 32-bit integers.
      {int32(-3, -10, 10), R"({})", gives("-3")},
      {int32(50, -10, 10), R"({})", gives("50")},
      {int32(-3, -10, 10), R"({"field": 0})", gives("0")},
      {int32(-3, -10, 10), R"({"field": -10})", gives("-10")},
      {int32(-3, -10, 10), R"({"field": 10})", gives("10")},
      {int32(-3, -10, 10), R"({"field": -11})", fails("field is out of range")},
      {int32(-3, -10, 10), R"({"field": 11})", fails("field is out of range")},
      {int32(-3, -10, 10), R"({"field": 4294967297})", fails("field is out of range")},
      {int32(-3, -10, 10), R"({"field": -4294967295})", fails("field is out of range")},
      {int32(-3, -10, 10), R"({"field": 9223372036854775807})", fails("field is out of range")},
      {int32(-3, -10, 10), R"({"field": 9223372036854775808})", fails("field is out of range")},
      {int32(-3, -10, 10), R"({"field": 18446744073709551615})", fails("field is out of range")},
      {int32(-3, -10, 10), R"({"field": 5.0})", fails("field must be an integer")},
      {int32(-3, -10, 10), R"({"field": "3"})", fails("field must be an integer")},
      {int32(-3, -10, 10), R"({"field": true})", fails("field must be an integer")},
      {int32(-3, -10, 10), R"({"field": null})", fails("field must be an integer")},
      {int32(0, i32_min, i32_max), R"({"field": 2147483647})", gives("2147483647")},
      {int32(0, i32_min, i32_max), R"({"field": -2147483648})", gives("-2147483648")},
      {int32(0, i32_min, i32_max), R"({"field": 2147483648})", fails("field is out of range")},
      {int32(0, i32_min, i32_max), R"({"field": -2147483649})", fails("field is out of range")},
      {int32(0, i32_min, i32_max), R"({"field": 9223372036854775808})",
       fails("field is out of range")},
      {int32(0, i32_min, i32_max), R"({"field": -9223372036854775808})",
       fails("field is out of range")},

      // Enumerations.
      {enumeration(mode::dtls), R"({})", gives("dtls")},
      {enumeration(mode::dtls), R"({"field": "none"})", gives("none")},
      {enumeration(mode::dtls), R"({"field": "tls"})", gives("tls")},
      {enumeration(mode::none), R"({"field": "dtls"})", gives("dtls")},
      {enumeration(mode::dtls), R"({"field": "TLS"})", fails(std::string(mode_message))},
      {enumeration(mode::dtls), R"({"field": "tl"})", fails(std::string(mode_message))},
      {enumeration(mode::dtls), R"({"field": "tls "})", fails(std::string(mode_message))},
      {enumeration(mode::dtls), R"({"field": ""})", fails(std::string(mode_message))},
      {enumeration(mode::dtls), R"({"field": 1})", fails("field must be a string")},
      {enumeration(mode::dtls), R"({"field": null})", fails("field must be a string")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.read.name + " on " + r.document);
    // Kept in a local because the object pointer below points into it. Using the temporary
    // directly would leave that pointer dangling.
    const boost::json::value document = json(r.document);
    const boost::json::object* object = document.if_object();
    // An ASSERT leaves the whole test, so a row whose document isn't an object stops the rows
    // after it as well, but a null pointer is not dereferenced.
    ASSERT_NE(object, nullptr);
    const outcome got = r.read.read(*object);
    if (r.expected.ok) {
      // The streamed part is evaluated only when the check fails, which is when error holds
      // something to read.
      ASSERT_TRUE(got.value.has_value()) << "failed with " << got.error->message();
      EXPECT_EQ(*got.value, r.expected.text);
    } else {
      ASSERT_TRUE(got.error.has_value()) << "gave " << *got.value;
      // Failing rows share code 11: a bad field value is invalid input, whatever its kind.
      EXPECT_EQ(facts_of(*got.error), reader_facts("test.readers", r.expected.text, 11));
    }
  }
}

TEST(RequireObject, ObjectOrMessage) {
  struct row {
    std::string document;
    bool ok;
  };
  // The outer quotes and parentheses belong to the raw literal, so the fifth row is the JSON text
  // "{}" with its quotes: a string that merely looks like an object, and is refused.
  const row rows[] = {
      {R"({})", true},    {R"({"a": 1})", true}, {R"([])", false},   {R"(null)", false},
      {R"("{}")", false}, {R"(0)", false},       {R"(true)", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.document);
    const boost::json::value value = json(r.document);
    const corvex::result<const boost::json::object*> got =
        json_config::require_object(value, "config root", opts);
    if (r.ok) {
      ASSERT_TRUE(got.has_value());
      // Compares addresses, not contents: the result points into the value passed in and is not a
      // copy, so the caller must keep that value alive.
      EXPECT_EQ(*got, value.if_object());
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(facts_of(got.error()),
                reader_facts("test.readers", "config root must be an object", 11));
    }
  }
}

// Unknown keys are reported one at a time, the first in the document's own order. For zeta, alpha,
// gamma with alpha allowed, the message names zeta, not the alphabetically earlier gamma. Keys are
// compared whole and with case, so "alph", "alphabet" and "Alpha" are unknown, and so is the empty
// key.
TEST(RejectUnknownFields, FirstUnknownKeyInDocumentOrder) {
  constexpr std::string_view allowed[] = {"alpha", "beta"};
  struct row {
    const char* name;
    std::string document;
    // A view of the array above, which must outlive the rows. An empty span allows nothing: an
    // empty object still passes, but any key is refused.
    std::span<const std::string_view> allowed;
    // No message means that the object must be accepted.
    std::optional<std::string> message;
  };
  const row rows[] = {
      {"empty object", R"({})", allowed, std::nullopt},
      {"known keys", R"({"beta": 1, "alpha": 2})", allowed, std::nullopt},
      {"one unknown", R"({"alpha": 1, "gamma": 2})", allowed, "endpoint has unknown key: gamma"},
      {"first of two unknown", R"({"zeta": 1, "alpha": 2, "gamma": 3})", allowed,
       "endpoint has unknown key: zeta"},
      {"other case", R"({"Alpha": 1})", allowed, "endpoint has unknown key: Alpha"},
      {"prefix of a key", R"({"alph": 1})", allowed, "endpoint has unknown key: alph"},
      {"key with suffix", R"({"alphabet": 1})", allowed, "endpoint has unknown key: alphabet"},
      {"empty key", R"({"": 1})", allowed, "endpoint has unknown key: "},
      {"nothing allowed, empty object", R"({})", {}, std::nullopt},
      {"nothing allowed", R"({"alpha": 1})", {}, "endpoint has unknown key: alpha"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const boost::json::value value = json(r.document);
    // as_object throws when the value isn't an object, so the documents in this table have to be
    // objects.
    const corvex::result<void> got =
        json_config::reject_unknown_fields(value.as_object(), r.allowed, "endpoint", opts);
    if (!r.message) {
      EXPECT_TRUE(got.has_value()) << got.error().message();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(facts_of(got.error()), reader_facts("test.readers", *r.message, 11));
    }
  }
}

// The object check comes first. The array ["gamma"] is refused as "endpoint udp must be an object"
// and its content isn't looked at for unknown names. The label is used as given, spaces included,
// in both kinds of message.
TEST(RequireStrictObject, ObjectCheckThenUnknownKeys) {
  constexpr std::string_view allowed[] = {"alpha", "beta"};
  struct row {
    const char* name;
    std::string document;
    std::optional<std::string> message;
  };
  const row rows[] = {
      {"known keys", R"({"beta": 1, "alpha": 2})", std::nullopt},
      {"empty object", R"({})", std::nullopt},
      {"not an object", R"(["gamma"])", "endpoint udp must be an object"},
      {"null", R"(null)", "endpoint udp must be an object"},
      {"unknown key after known ones", R"({"alpha": 1, "gamma": 2})",
       "endpoint udp has unknown key: gamma"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const boost::json::value value = json(r.document);
    const corvex::result<const boost::json::object*> got =
        json_config::require_strict_object(value, "endpoint udp", allowed, opts);
    if (!r.message) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      // As with require_object, success hands back the address of the object inside value.
      EXPECT_EQ(*got, value.if_object());
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(facts_of(got.error()), reader_facts("test.readers", *r.message, 11));
    }
  }
}

// Callers may write the keys and the mappings as braced lists where they call.
TEST(BracedLists, ReadAsTheListsTheyHold) {
  // gamma is the key left out of the second list below, and "tls" the name left out of the second
  // mapping, so one document serves the accepting and the refusing calls.
  const boost::json::value value = json(R"({"alpha": 1, "mode": "tls", "gamma": 2})");
  const boost::json::object& object = value.as_object();

  const corvex::result<void> known =
      json_config::reject_unknown_fields(object, {"alpha", "mode", "gamma"}, "endpoint", opts);
  EXPECT_TRUE(known.has_value());
  // The braced list is gone when this statement ends, yet the error is examined afterwards, so the
  // error must not depend on the list's storage.
  const corvex::result<void> unknown =
      json_config::reject_unknown_fields(object, {"alpha", "mode"}, "endpoint", opts);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(facts_of(unknown.error()),
            reader_facts("test.readers", "endpoint has unknown key: gamma", 11));

  // Written without a template argument, so this also checks that the enum type can be deduced
  // when the mappings are a braced list. The next call names the type.
  const corvex::result<mode> found = json_config::optional_enum_field(
      object, "mode", mode::none, {{"none", mode::none}, {"tls", mode::tls}}, mode_message, opts);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(*found, mode::tls);
  // The mappings passed in decide what is known. "tls" is a valid mode elsewhere in these tests,
  // but with just "none" listed here it is refused.
  const corvex::result<mode> missing = json_config::optional_enum_field<mode>(
      object, "mode", mode::none, {{"none", mode::none}}, mode_message, opts);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(facts_of(missing.error()), reader_facts("test.readers", std::string(mode_message), 11));
}

// An error may outlive the string its category came from. The codes 3 and 4 also show which option
// each maker uses: invalid takes the first and not_found the second.
TEST(ErrorMakers, UseTheOptionsAndCopyTheCategory) {
  std::string category = "borrowed.category";
  const json_config::options borrowed{category, 3, 4};
  const corvex::error bad = json_config::invalid(borrowed, "bad input");
  const corvex::error missing = json_config::not_found(borrowed, "gone");
  // Overwriting comes first so that an error still looking at the old characters would show '#'
  // signs. Clearing and shrinking then give the string a chance to release its buffer, which a
  // memory checker could notice.
  std::fill(category.begin(), category.end(), '#');
  category.clear();
  category.shrink_to_fit();

  EXPECT_EQ(facts_of(bad), reader_facts("borrowed.category", "bad input", 3));
  EXPECT_EQ(facts_of(missing), reader_facts("borrowed.category", "gone", 4));
}

// Files written by a test go to a folder of its own, so that two runs never share one.
class LoadValue : public test_support::temp_dir_test {};

TEST_F(LoadValue, FixtureFiles) {
  struct row {
    const char* file;
    bool ok;
    std::string text;  // the expected document, or the expected message
  };
  // The nesting limit is pinned from both sides: 32 arrays load and 33 are "too deep". The
  // messages are Boost.JSON's own error texts, so a library version that rewords them would fail
  // these rows without any change in the loader.
  const row rows[] = {
      {"ok_number.json", true, "42"},
      {"ok_foundation.json", true,
       R"({"logging": {"level": "debug"},
           "errors": {"include_category": false, "include_location": false}})"},
      {"ok_nested_32.json", true, std::string(32, '[') + std::string(32, ']')},
      {"bad_nested_33.json", false, "too deep"},
      {"bad_empty.json", false, "incomplete JSON"},
      {"bad_extra_data.json", false, "extra data"},
      {"bad_comment.json", false, "syntax error"},
      {"bad_trailing_comma.json", false, "syntax error"},
      {"bad_invalid_utf8.json", false, "syntax error"},
      {"bad_exponent_overflow.json", false, "exponent overflow"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    const corvex::result<boost::json::value> got =
        json_config::load_value(data_dir + "/" + r.file, opts);
    if (r.ok) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      // Compares parsed values, so spacing and line breaks in the expected text don't matter, nor
      // does the order of an object's keys. The serialized form is there for the failure report.
      EXPECT_EQ(*got, json(r.text)) << boost::json::serialize(*got);
      // An ordinary value, in the default memory resource.
      EXPECT_EQ(got->storage().get(), boost::json::storage_ptr().get());
    } else {
      ASSERT_FALSE(got.has_value()) << boost::json::serialize(*got);
      // A file that was read but doesn't parse is invalid input, code 11, and not a missing file.
      EXPECT_EQ(facts_of(got.error()), reader_facts("test.readers", r.text, 11));
    }
  }
}

TEST_F(LoadValue, PathsThatNameNoReadableFile) {
  struct row {
    const char* name;
    std::string path;
    std::int32_t code;
    const char* message;
  };
  // The empty path is the one row with code 11, since it is wrong before any file is sought. In
  // the last row the s suffix keeps the characters after the NUL: a loader that handed the path to
  // the system as a C string would stop there, open ok_number.json and wrongly succeed.
  const row rows[] = {
      {"empty path", "", 11, "config path must not be empty"},
      {"missing file", data_dir + "/absent.json", 12, "config file not found"},
      {"missing folder", data_dir + "/absent/ok_number.json", 12, "config file not found"},
      {"directory", data_dir, 12, "config file not found"},
      {"through a regular file", data_dir + "/ok_number.json/inner.json", 12,
       "config file not found"},
      {"NUL byte in the path", data_dir + "/ok_number.json\0.bak"s, 12, "config file not found"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const corvex::result<boost::json::value> got = json_config::load_value(r.path, opts);
    ASSERT_FALSE(got.has_value()) << boost::json::serialize(*got);
    EXPECT_EQ(facts_of(got.error()), reader_facts("test.readers", r.message, r.code));
  }
}

TEST_F(LoadValue, FileWithoutReadPermission) {
  // Root can read a file whatever its mode, so the load would succeed and the check below would
  // fail.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  const std::string path = write_file("unreadable.json", "{}");
  // Mode 0 takes the read right from the owner too. The file exists and its content is valid JSON,
  // so the permission is what makes the load fail, and it is reported like a missing file.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);

  const corvex::result<boost::json::value> got = json_config::load_value(path, opts);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(facts_of(got.error()), reader_facts("test.readers", "config file not found", 12));
}

TEST_F(LoadValue, ReadsLargeFilesWhole) {
  // 3 << 20 is 3145728 characters, meant to be more than a single small read would return.
  const std::string payload(3 << 20, 'v');
  const std::string path =
      write_file("large.json", "{\"payload\": \"" + payload + "\", \"last\": 1}");

  const corvex::result<boost::json::value> got = json_config::load_value(path, opts);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  ASSERT_TRUE(got->is_object());
  const boost::json::value* read = got->as_object().if_contains("payload");
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->is_string());
  EXPECT_EQ(read->get_string().size(), payload.size());
  // This key comes after the payload, so finding it shows that the end of the file was read as
  // well.
  EXPECT_NE(got->as_object().if_contains("last"), nullptr);
}

// Linux lists a process's open descriptors in this folder. The iterator holds one of its own while
// it counts, so the result is one too high, but equally so in both calls, and the comparison is
// unaffected.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

TEST_F(LoadValue, LeavesNoFileOpen) {
  const std::size_t before = open_descriptors();
  for (int i = 0; i < 20; ++i) {
    // Covers a successful load, two parse failures, a directory and a missing file. A leak on one
    // of these paths would show as 20 extra descriptors after the 20 rounds. The results are
    // discarded because other tests check them.
    for (const std::string& path :
         {data_dir + "/ok_number.json", data_dir + "/bad_comment.json",
          data_dir + "/bad_empty.json", data_dir, data_dir + "/absent.json"}) {
      (void)json_config::load_value(path, opts);
    }
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
