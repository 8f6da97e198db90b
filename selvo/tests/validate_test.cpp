/*
 * Checks the endpoint record, its validation and the library's error maker. The first tests fix
 * the enumerations' size and numbers and follow one shared handle through a copy and a move. The
 * validation table then starts from a record made by `named`, spoils one or two fields in a
 * lambda, and compares the result of `selvo::validate` with the expected message. The last test
 * compares errors built with and without an explicit source location. The tests share no state, so
 * they can run in any order.
 */
#include "selvo/endpoint_config.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "test_support/selvo_records.hpp"

namespace {

using namespace std::chrono_literals;
using selvo::endpoint_config;
using test_support::named;

// The sizes are checked at compile time, the numbers at run time, so reordering the enumerators or
// inserting one in the middle fails here even though callers that use names would still compile.
TEST(EndpointModel, EnumerationsHaveFixedThirtyTwoBitValues) {
  static_assert(sizeof(selvo::protocol) == 4);
  static_assert(sizeof(selvo::security_mode) == 4);
  static_assert(sizeof(selvo::verify_mode) == 4);
  EXPECT_EQ(static_cast<int>(selvo::protocol::http), 0);
  EXPECT_EQ(static_cast<int>(selvo::protocol::tcp), 1);
  EXPECT_EQ(static_cast<int>(selvo::protocol::udp), 2);
  EXPECT_EQ(static_cast<int>(selvo::security_mode::none), 0);
  EXPECT_EQ(static_cast<int>(selvo::security_mode::tls), 1);
  EXPECT_EQ(static_cast<int>(selvo::security_mode::dtls), 2);
  EXPECT_EQ(static_cast<int>(selvo::verify_mode::defaulted), 0);
  EXPECT_EQ(static_cast<int>(selvo::verify_mode::none), 1);
  EXPECT_EQ(static_cast<int>(selvo::verify_mode::peer), 2);
}

TEST(EndpointModel, CopiesShareTheHandleAndReleaseItOnce) {
  // Declared outside the block because the deleter holds a reference to it and runs when the block
  // ends.
  int released = 0;
  {
    endpoint_config original = named("portal");
    // The deleter gets a `void*`, so it must cast back to `int*` before deleting; the count shows
    // when, and how often, the object is released.
    original.security.handle = std::shared_ptr<void>(new int(7), [&released](void* object) {
      delete static_cast<int*>(object);
      ++released;
    });
    {
      // The copy lives only in this inner block: the use count goes from 1 to 2 and back to 1,
      // with nothing released.
      const endpoint_config copy = original;
      EXPECT_EQ(copy.security.handle.get(), original.security.handle.get());
      EXPECT_EQ(original.security.handle.use_count(), 2);
    }
    EXPECT_EQ(released, 0);
    EXPECT_EQ(original.security.handle.use_count(), 1);

    // A count of 1 after this line shows that ownership was transferred; a copy would have left
    // the source non-null and the count at 2.
    const endpoint_config moved = std::move(original);
    EXPECT_EQ(original.security.handle, nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.security.handle.use_count(), 1);
    EXPECT_EQ(released, 0);
  }
  // Both records are gone by now, but the moved-from one held nothing, so the deleter ran once.
  EXPECT_EQ(released, 1);
}

struct validate_case {
  const char* name;
  endpoint_config endpoint;
  std::string_view message;  // empty: the endpoint passes
};

// Rows with two faults fix the order of the rules: name, time-out, body size, resend interval, in
// flight, session time-out. With time-out 0 and body size 0 together, only the time-out is
// reported.
TEST(Validate, ReportsTheFirstBrokenRule) {
  // This value has no positive counterpart in 64 bits, so a check that negated it would overflow.
  constexpr auto most_negative =
      std::chrono::milliseconds(std::numeric_limits<std::int64_t>::min());
  const validate_case cases[] = {
      {"record made with no arguments", endpoint_config{}, "endpoint name is required"},
      {"only a name", named("portal"), ""},
      {"empty name and zero time-out", named("", [](auto& e) { e.timeout_ms = 0ms; }),
       "endpoint name is required"},
      {"time-out 0", named("a", [](auto& e) { e.timeout_ms = 0ms; }),
       "timeout_ms must be positive"},
      {"time-out -1", named("a", [](auto& e) { e.timeout_ms = -1ms; }),
       "timeout_ms must be positive"},
      {"most negative time-out", named("a", [&](auto& e) { e.timeout_ms = most_negative; }),
       "timeout_ms must be positive"},
      {"time-out 1", named("a", [](auto& e) { e.timeout_ms = 1ms; }), ""},
      {"zero time-out before zero body size",
       named("a",
             [](auto& e) {
               e.timeout_ms = 0ms;
               e.http.max_body_size = 0;
             }),
       "timeout_ms must be positive"},
      {"body size 0 on a tcp endpoint", named("a", [](auto& e) { e.http.max_body_size = 0; }),
       "max_body_size must be positive"},
      {"body size 0 on a udp endpoint",
       named("a",
             [](auto& e) {
               // The body size lies under `http` yet is checked for a udp endpoint too: the limits
               // apply whatever the protocol.
               e.protocol = selvo::protocol::udp;
               e.http.max_body_size = 0;
             }),
       "max_body_size must be positive"},
      {"body size 1", named("a", [](auto& e) { e.http.max_body_size = 1; }), ""},
      {"largest body size",
       named("a",
             [](auto& e) { e.http.max_body_size = std::numeric_limits<std::uint64_t>::max(); }),
       ""},
      {"zero body size before zero resend interval",
       named("a",
             [](auto& e) {
               e.http.max_body_size = 0;
               e.udp.resend_interval_ms = 0ms;
             }),
       "max_body_size must be positive"},
      {"resend interval 0 on an http endpoint",
       named("a",
             [](auto& e) {
               e.protocol = selvo::protocol::http;
               e.udp.resend_interval_ms = 0ms;
             }),
       "resend_interval_ms must be positive"},
      {"resend interval -1", named("a", [](auto& e) { e.udp.resend_interval_ms = -1ms; }),
       "resend_interval_ms must be positive"},
      {"zero resend interval before zero in flight",
       named("a",
             [](auto& e) {
               e.udp.resend_interval_ms = 0ms;
               e.udp.max_in_flight = 0;
             }),
       "resend_interval_ms must be positive"},
      {"in flight 0", named("a", [](auto& e) { e.udp.max_in_flight = 0; }),
       "max_in_flight must be positive"},
      {"largest in flight", named("a", [](auto& e) { e.udp.max_in_flight = 4294967295u; }), ""},
      {"zero in flight before zero session time-out",
       named("a",
             [](auto& e) {
               e.udp.max_in_flight = 0;
               e.udp.session_timeout_ms = 0ms;
             }),
       "max_in_flight must be positive"},
      {"session time-out 0", named("a", [](auto& e) { e.udp.session_timeout_ms = 0ms; }),
       "session_timeout_ms must be positive"},
      {"session time-out -1", named("a", [](auto& e) { e.udp.session_timeout_ms = -1ms; }),
       "session_timeout_ms must be positive"},
      {"neither bind nor connect, tls without files",
       named("a", [](auto& e) { e.security.mode = selvo::security_mode::tls; }), ""},
      {"http endpoint with dtls",
       named("a",
             [](auto& e) {
               // The pairing of protocol and security mode is not a rule of `validate`, so this
               // record passes.
               e.protocol = selvo::protocol::http;
               e.security.mode = selvo::security_mode::dtls;
             }),
       ""},
      {"enumerations outside their range",
       named("a",
             [](auto& e) {
               // The named values run from 0 to 2, so 7, -1 and 3 match none of them. Passing
               // `validate` therefore does not promise a named enumerator to code that switches on
               // these fields.
               e.protocol = static_cast<selvo::protocol>(7);
               e.security.mode = static_cast<selvo::security_mode>(-1);
               e.security.verify = static_cast<selvo::verify_mode>(3);
             }),
       ""},
      {"a handle is ignored",
       named("a", [](auto& e) { e.security.handle = std::make_shared<int>(1); }), ""},
  };
  for (const validate_case& row : cases) {
    SCOPED_TRACE(row.name);
    const corvex::result<void> outcome = selvo::validate(row.endpoint);
    if (row.message.empty()) {
      // The streamed `error()` is evaluated only if the expectation fails, which is when there is
      // an error to print.
      EXPECT_TRUE(outcome.has_value()) << ::testing::PrintToString(outcome.error());
    } else {
      // A fatal check, because the next line reads the error, which a successful outcome does not
      // have; a failure here also ends the remaining rows.
      ASSERT_FALSE(outcome.has_value());
      test_support::expect_library_error(outcome.error(), "validate", row.message);
    }
  }
}

TEST(LibraryErrors, CarryTheLibraryCategoryAndTheCallersLocation) {
  const corvex::source_location where{"somewhere.cpp", 12, "caller"};
  EXPECT_EQ(selvo::detail::make_error(7, "broken", where),
            corvex::error("selvo", 7, "broken", where));

  // With no location passed, the error records the place of this call. GoogleTest puts the test's
  // body in a method called `TestBody`, hence the function name expected below, and moving or
  // renaming the file means changing the expected path.
  const corvex::error made = selvo::detail::make_error(2, "made here");
  EXPECT_EQ(made.category(), "selvo");
  EXPECT_EQ(made.code(), 2);
  EXPECT_EQ(made.message(), "made here");
  EXPECT_STREQ(made.location().file, "selvo/tests/validate_test.cpp");
  EXPECT_STREQ(made.location().function, "TestBody");
}

}  // namespace
