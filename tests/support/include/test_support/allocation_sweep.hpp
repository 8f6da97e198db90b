#pragma once

// Memory running out at every allocation in turn. A test program that uses this gets a
// replaced global operator new and delete (linked in with this header's functions) that count
// every allocation and, once armed, fail the Nth; `sweep_allocations` runs a call with N = 1,
// 2, 3, ... until a run reaches no failure, and checks that each run returned normally and
// left nothing allocated. Boost.JSON's default memory resource (the upstream of the readers'
// arenas) allocates through the same operator new, so the parser's own allocations fail in
// turn too, with no resource of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "corvex/error.hpp"
#include "test_support/error_facts.hpp"

namespace test_support {

// How memory runs out at the chosen allocation: that one fails and later ones succeed, or it
// and every later one fail (memory stays short, so whatever handles the failure must not
// need memory either).
enum class shortage { one_allocation, from_then_on };

// The hook, for this thread. Unarmed, it only counts.
void arm_allocation_failure(std::size_t nth, shortage kind);
// Disarms it; whether an allocation failed since it was armed.
bool disarm_allocation_failure();
// Blocks allocated through operator new and not yet freed, by every thread.
[[nodiscard]] long live_allocations();

// While paused, allocations are neither counted nor failed.
void pause_allocation_failure(bool paused);

// Runs `make` with the hook paused, for a call's
// own arguments, which its caller makes: a std::string taken by value, a fresh document.
template <class Make>
auto unhooked(Make make) {
  pause_allocation_failure(true);
  auto made = make();
  pause_allocation_failure(false);
  return made;
}

// Runs `call` once unhooked (so that what is made on first use exists), then, for each kind
// of shortage, with the Nth allocation failing for N = 1, 2, ... until a run makes no failing
// allocation. After each run it disarms the hook, calls `check(outcome, failed)` with what
// `call` returned and whether an allocation failed in it, destroys the outcome and expects as
// many live blocks as before the run. A run that throws fails the test, naming N. Returns the
// number of allocation points the call reached (the most allocations of a failure-free run).
template <class Call, class Check>
std::size_t sweep_allocations(Call call, Check check) {
  { check(unhooked(call), false); }
  std::size_t points = 0;
  for (const shortage kind : {shortage::one_allocation, shortage::from_then_on}) {
    for (std::size_t nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message()
                   << "allocation " << nth << " failing"
                   << (kind == shortage::from_then_on ? " and every later one" : ""));
      const long before = live_allocations();
      std::optional<decltype(call())> outcome;
      bool threw = false;
      const char* what = "something that is not a std::exception";
      arm_allocation_failure(nth, kind);
      try {
        outcome.emplace(call());
      } catch (const std::exception& thrown) {
        threw = true;
        what = thrown.what();
      } catch (...) {
        threw = true;
      }
      const bool failed = disarm_allocation_failure();
      // What the check keeps (the shortages it has met) is not the call's.
      const long before_check = live_allocations();
      if (threw) {
        ADD_FAILURE() << "the call threw " << what;
      } else {
        check(*outcome, failed);
      }
      const long kept_by_check = live_allocations() - before_check;
      outcome.reset();
      EXPECT_EQ(live_allocations() - kept_by_check, before) << "blocks left allocated";
      if (!failed || testing::Test::HasFatalFailure()) {
        if (nth - 1 > points) points = nth - 1;
        break;
      }
    }
  }
  return points;
}

// What a sweep of a result covered: its allocation points, and each error it met where memory
// ran out, in the order first met.
struct swept {
  std::size_t points = 0;
  std::vector<error_facts> shortages;
};

// Sweeps a call that returns a corvex::result. A run in which no allocation failed gives
// `expected`; one in which one failed gives `expected` too, or an error whose facts are among
// `shortages`.
template <class Call, class T>
swept sweep_result(Call call, const corvex::result<T>& expected,
                   std::span<const error_facts> shortages) {
  swept outcome;
  outcome.points = sweep_allocations(call, [&](const corvex::result<T>& got, bool failed) {
    if (got == expected) return;
    ASSERT_TRUE(failed) << "with no allocation failing, " << testing::PrintToString(got);
    ASSERT_FALSE(got.has_value()) << "a value unlike the one expected";
    const error_facts facts = facts_of(got.error());
    EXPECT_TRUE(std::ranges::find(shortages, facts) != shortages.end())
        << testing::PrintToString(facts);
    if (std::ranges::find(outcome.shortages, facts) == outcome.shortages.end()) {
      outcome.shortages.push_back(facts);
    }
  });
  return outcome;
}

// Success, or the error, of `got` without its value: for a sweep that compares only that.
template <class T>
corvex::result<void> success_or_error(corvex::result<T> got) {
  if (got) return {};
  return corvex::fail(std::move(got).error());
}

// Prints how many allocation points the sweep of `name` covered, for the record of the run.
void report_points(std::string_view name, std::size_t points);

}  // namespace test_support
