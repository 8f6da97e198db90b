#pragma once

// Typed readers of JSON configuration fields: each takes one member of an object, applies
// the default when it is absent, checks kind and range and otherwise fails with a message
// that names the field. The caller picks the error category and codes through `options`.
// Memory that runs out in a reader fails it with "out of memory", the not-found code and the
// default location (`out_of_memory_error`), which needs no memory; no reader throws.

#include "corvex/requirements.hpp"
#if CORVEX_HAS_STD_EXPECTED

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "corvex/error.hpp"
#include "corvex/read_file.hpp"

namespace corvex::json_config {

// Category and codes of the errors a reader makes. The category text must outlive the call.
struct options {
  std::string_view category;
  std::int32_t invalid_code = 1;
  std::int32_t not_found_code = 2;
};

// One accepted text of an enumeration E.
template <class E>
struct enum_mapping {
  std::string_view name;
  E value;
};

// The value of E that `name` names exactly among `mappings`; none for any other text.
template <class E>
[[nodiscard]] constexpr std::optional<E> value_named(std::span<const enum_mapping<E>> mappings,
                                                     std::string_view name) {
  for (const enum_mapping<E>& mapping : mappings) {
    if (mapping.name == name) return mapping.value;
  }
  return std::nullopt;
}

// The texts of an enumeration E, one per value, read both ways: the one table from which an
// enumeration's reader, writer and printer all take their words.
template <class E, std::size_t N>
struct enum_table {
  std::array<enum_mapping<E>, N> mappings;

  // The value's text; none for a number outside the table.
  [[nodiscard]] constexpr std::optional<std::string_view> name_of(E value) const {
    for (const enum_mapping<E>& mapping : mappings) {
      if (mapping.value == value) return mapping.name;
    }
    return std::nullopt;
  }
  // The value's text, or the text of `fallback` for a number outside the table.
  [[nodiscard]] constexpr std::string_view name_of(E value, E fallback) const {
    const std::optional<std::string_view> name = name_of(value);
    return name ? *name : name_of(fallback).value_or(std::string_view());
  }
  // The value that `name` names exactly; none for any other text.
  [[nodiscard]] constexpr std::optional<E> value_of(std::string_view name) const {
    return value_named<E>(mappings, name);
  }
};

// The error for a file that cannot be opened or held in memory: not-found code, default location.
[[nodiscard]] error not_found(options opts, std::string message) noexcept;
// The error for wrong, missing or malformed input: invalid code, default location.
// Both copy the category, which needs memory for one of more than 15 bytes: when that runs
// out, both give `out_of_memory_error(opts.category, opts.not_found_code)` instead.
[[nodiscard]] error invalid(options opts, std::string message) noexcept;

// The parsed JSON text of the file at `path`. Fails with "config path must not be empty"
// (invalid), "config file not found" or "config file is too large to load" (not found; the
// latter when memory runs out reading or parsing it, or its size is more than a string holds)
// or the parser's own message (invalid); "out of memory" (not found) should memory not even
// hold the message. The value is in the default memory resource.
[[nodiscard]] result<boost::json::value> load_value(const std::string& path, options opts);

// The same file parsed into an arena of its own (corvex::read_json_file), with the same
// failures: for a loader that copies its records out of the document and drops it.
[[nodiscard]] result<json_document> load_document(const std::string& path, options opts);

// What `write()` returns, for a JSON writer whose result has no room for an error; when memory
// runs out, an empty result instead (an empty object, a null value), which no record renders
// as. Every writer of the three layers reports memory that runs out this way.
template <class Write>
[[nodiscard]] auto written_or_empty(Write write) noexcept -> decltype(write()) {
  try {
    return write();
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// The value's object, or name + " must be an object".
[[nodiscard]] result<const boost::json::object*> require_object(const boost::json::value& value,
                                                                std::string_view name,
                                                                options opts);

// Fails with context + " has unknown key: " + key for the first key, in document order,
// that is not in `allowed`.
[[nodiscard]] result<void> reject_unknown_fields(const boost::json::object& object,
                                                 std::span<const std::string_view> allowed,
                                                 std::string_view context, options opts);

// The same, with the keys written as a braced list at the call site.
[[nodiscard]] inline result<void> reject_unknown_fields(
    const boost::json::object& object, std::initializer_list<std::string_view> allowed,
    std::string_view context, options opts) {
  return reject_unknown_fields(object, std::span<const std::string_view>(allowed), context, opts);
}

// The value's object once both checks a strict configuration object takes have passed, in
// this order: require_object (name + " must be an object"), then reject_unknown_fields
// against `allowed` (name + " has unknown key: " + key).
[[nodiscard]] result<const boost::json::object*> require_strict_object(
    const boost::json::value& value, std::string_view name,
    std::span<const std::string_view> allowed, options opts);

// The boolean member, or the default when absent; key + " must be a boolean" otherwise.
[[nodiscard]] result<bool> optional_bool_field(const boost::json::object& object,
                                               std::string_view key, bool default_value,
                                               options opts);

// The string member, or the default when absent; key + " must be a string" otherwise.
[[nodiscard]] result<std::string> optional_string_field(const boost::json::object& object,
                                                        std::string_view key,
                                                        std::string default_value, options opts);

// The non-empty string member; context + " " + key + " is required" when absent or not a
// string, context + " " + key + " must not be empty" when empty.
[[nodiscard]] result<std::string> required_string_field(const boost::json::object& object,
                                                        std::string_view key,
                                                        std::string_view context, options opts);

// A non-negative integer up to `maximum` (inclusive), or the default (unchecked) when absent.
[[nodiscard]] result<std::uint64_t> optional_uint64_field(const boost::json::object& object,
                                                          std::string_view key,
                                                          std::uint64_t default_value,
                                                          std::uint64_t maximum, options opts);

// As optional_uint64_field, and the result (the default included) must not be 0.
[[nodiscard]] result<std::uint64_t> positive_uint64_field(const boost::json::object& object,
                                                          std::string_view key,
                                                          std::uint64_t default_value,
                                                          std::uint64_t maximum, options opts);

// A positive integer count of milliseconds up to `maximum`, and never above 9223372036854775807
// (the largest duration of a signed 64-bit count), read as positive_uint64_field: a larger
// count is key + " is out of range" whatever `maximum` says.
[[nodiscard]] result<std::chrono::milliseconds> positive_milliseconds_field(
    const boost::json::object& object, std::string_view key,
    std::chrono::milliseconds default_value, std::uint64_t maximum, options opts);

// An integer from `minimum` to `maximum` (inclusive), or the default (unchecked) when absent.
[[nodiscard]] result<std::int32_t> optional_int32_field(const boost::json::object& object,
                                                        std::string_view key,
                                                        std::int32_t default_value,
                                                        std::int32_t minimum, std::int32_t maximum,
                                                        options opts);

// The value whose mapping names the string exactly, or the default when absent. A string
// that no mapping names fails with `message` as it stands.
template <class E>
[[nodiscard]] result<E> optional_enum_field(
    const boost::json::object& object, std::string_view key, E default_value,
    std::type_identity_t<std::span<const enum_mapping<E>>> mappings, std::string_view message,
    options opts) try {
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return default_value;
  const boost::json::string* text = member->if_string();
  if (text == nullptr) return fail<E>(invalid(opts, std::string(key) + " must be a string"));
  if (const std::optional<E> value = value_named<E>(mappings, std::string_view(*text))) {
    return *value;
  }
  return fail<E>(invalid(opts, std::string(message)));
} catch (const std::bad_alloc&) {
  return fail<E>(out_of_memory_error(opts.category, opts.not_found_code));
}

// The same, with the texts of an enumeration's table.
template <class E, std::size_t N>
[[nodiscard]] result<E> optional_enum_field(const boost::json::object& object, std::string_view key,
                                            E default_value, const enum_table<E, N>& names,
                                            std::string_view message, options opts) {
  return optional_enum_field<E>(object, key, default_value,
                                std::span<const enum_mapping<E>>(names.mappings), message, opts);
}

// The same, with the mappings written as a braced list at the call site.
template <class E>
[[nodiscard]] result<E> optional_enum_field(
    const boost::json::object& object, std::string_view key, E default_value,
    std::type_identity_t<std::initializer_list<enum_mapping<E>>> mappings, std::string_view message,
    options opts) {
  return optional_enum_field<E>(object, key, default_value,
                                std::span<const enum_mapping<E>>(mappings), message, opts);
}

}  // namespace corvex::json_config

#endif  // CORVEX_HAS_STD_EXPECTED
