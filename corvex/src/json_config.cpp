/*
 * Checks JSON values field by field and reports each failure as a result whose error carries the
 * caller's category and one of its two codes. load_value and load_document obtain the JSON,
 * require_strict_object vets an object and its keys, and the field readers then take typed values
 * from it. An optional field that is absent gives the caller's default, while one of the wrong
 * type is an error. Memory that runs out is caught and returned as an error with the not-found
 * code, whatever was being checked.
 */
#include "corvex/json_config.hpp"

#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "corvex/read_file.hpp"

namespace corvex::json_config {

namespace {

constexpr std::uint64_t largest_int64 =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Joins a field name and the rest of the sentence in one allocation: "include_code" and " must be
// a boolean" reserve 12 + 18 = 30 bytes. It may throw bad_alloc, and as an argument it runs before
// invalid is entered, so its callers need handlers of their own.
std::string keyed(std::string_view key, std::string_view suffix) {
  std::string message;
  message.reserve(key.size() + suffix.size());
  message += key;
  message += suffix;
  return message;
}

// The result when memory runs out: the options' category, their not-found code.
template <class T>
result<T> short_of_memory(options opts) noexcept {
  return fail<T>(out_of_memory_error(opts.category, opts.not_found_code));
}

}  // namespace

error not_found(options opts, std::string message) noexcept try {
  return make_error(std::string(opts.category), opts.not_found_code, std::move(message),
                    source_location{});
} catch (const std::bad_alloc&) {
  return out_of_memory_error(opts.category, opts.not_found_code);
}

// A failure to build the error changes its code: with no memory for the copy of the category, the
// not-found code is returned in place of invalid_code.
error invalid(options opts, std::string message) noexcept try {
  return make_error(std::string(opts.category), opts.invalid_code, std::move(message),
                    source_location{});
} catch (const std::bad_alloc&) {
  return out_of_memory_error(opts.category, opts.not_found_code);
}

namespace {

error file_error_of(const file_error& failure, options opts) {
  switch (failure.failure) {
    case file_failure::cannot_open:
      return not_found(opts, "config file not found");
    case file_failure::too_large:
      return not_found(opts, "config file is too large to load");
    case file_failure::invalid_json:
      break;
  }
  return invalid(opts, failure.parse_error.message());
}

}  // namespace

// Their messages need memory too: when even they cannot be made, "out of memory" stands for them.
result<boost::json::value> load_value(const std::string& path, options opts) try {
  // An empty path is refused before any open and gets the invalid code, not the not-found code
  // that a failed open gets.
  if (path.empty()) {
    return fail<boost::json::value>(invalid(opts, "config path must not be empty"));
  }
  std::expected<boost::json::value, file_error> value = read_json_value(path);
  if (!value) return fail<boost::json::value>(file_error_of(value.error(), opts));
  return std::move(*value);
} catch (const std::bad_alloc&) {
  return short_of_memory<boost::json::value>(opts);
}

result<json_document> load_document(const std::string& path, options opts) try {
  if (path.empty()) return fail<json_document>(invalid(opts, "config path must not be empty"));
  std::expected<json_document, file_error> document = read_json_file(path);
  if (!document) return fail<json_document>(file_error_of(document.error(), opts));
  // A json_document cannot be copied, so it is moved into the result. Its arena moves with it as a
  // pointer, and the nodes stay where they are.
  return std::move(*document);
} catch (const std::bad_alloc&) {
  return short_of_memory<json_document>(opts);
}

// The pointer returned points into value, so it is good only while value lives and is not changed.
result<const boost::json::object*> require_object(const boost::json::value& value,
                                                  std::string_view name, options opts) try {
  if (const boost::json::object* object = value.if_object()) return object;
  return fail<const boost::json::object*>(invalid(opts, keyed(name, " must be an object")));
} catch (const std::bad_alloc&) {
  return short_of_memory<const boost::json::object*>(opts);
}

// Stops at the first key not in allowed, in the object's own order; an empty object passes
// whatever the list holds.
result<void> reject_unknown_fields(const boost::json::object& object,
                                   std::span<const std::string_view> allowed,
                                   std::string_view context, options opts) try {
  for (const boost::json::key_value_pair& member : object) {
    const std::string_view key = member.key();
    bool known = false;
    for (const std::string_view candidate : allowed) {
      if (candidate == key) {
        known = true;
        break;
      }
    }
    if (!known) {
      std::string message = keyed(context, " has unknown key: ");
      message += key;
      return fail(invalid(opts, std::move(message)));
    }
  }
  return {};
} catch (const std::bad_alloc&) {
  return short_of_memory<void>(opts);
}

result<const boost::json::object*> require_strict_object(const boost::json::value& value,
                                                         std::string_view name,
                                                         std::span<const std::string_view> allowed,
                                                         options opts) {
  auto object = require_object(value, name, opts);
  if (!object) return object;
  // The check above makes both dereferences valid: the result holds a pointer, and require_object
  // never returns a null one as success.
  auto known = reject_unknown_fields(**object, allowed, name, opts);
  CORVEX_RETURN_IF_FAILED(known);
  return object;
}

result<bool> optional_bool_field(const boost::json::object& object, std::string_view key,
                                 bool default_value, options opts) try {
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return default_value;
  // Only a JSON true or false passes: null, 1 and "true" are present but not booleans, so they
  // fail and do not fall back to the default.
  if (const bool* flag = member->if_bool()) return *flag;
  return fail<bool>(invalid(opts, keyed(key, " must be a boolean")));
} catch (const std::bad_alloc&) {
  return short_of_memory<bool>(opts);
}

result<std::string> optional_string_field(const boost::json::object& object, std::string_view key,
                                          std::string default_value, options opts) try {
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return default_value;
  // An empty string is accepted here, unlike in required_string_field.
  if (const boost::json::string* text = member->if_string()) return std::string(*text);
  return fail<std::string>(invalid(opts, keyed(key, " must be a string")));
} catch (const std::bad_alloc&) {
  return short_of_memory<std::string>(opts);
}

result<std::string> required_string_field(const boost::json::object& object, std::string_view key,
                                          std::string_view context, options opts) try {
  const boost::json::value* member = object.if_contains(key);
  // A missing key and a value of another type both leave text null, so both are reported as "is
  // required".
  const boost::json::string* text = member != nullptr ? member->if_string() : nullptr;
  std::string message = keyed(context, " ");
  message += key;
  if (text == nullptr) return fail<std::string>(invalid(opts, message + " is required"));
  if (text->empty()) return fail<std::string>(invalid(opts, message + " must not be empty"));
  return std::string(*text);
} catch (const std::bad_alloc&) {
  return short_of_memory<std::string>(opts);
}

// Boost.JSON parses an integer into std::int64_t when it fits and std::uint64_t otherwise, so both
// kinds are tried: 5 comes as signed, 9223372036854775808 as unsigned, and 5.0, a double, is
// refused. The default is returned as it is, not measured against maximum.
result<std::uint64_t> optional_uint64_field(const boost::json::object& object, std::string_view key,
                                            std::uint64_t default_value, std::uint64_t maximum,
                                            options opts) try {
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return default_value;
  std::uint64_t number = 0;
  if (const std::int64_t* signed_number = member->if_int64()) {
    // Tested before the cast, which would turn -1 into 18446744073709551615.
    if (*signed_number < 0) {
      return fail<std::uint64_t>(invalid(opts, keyed(key, " must not be negative")));
    }
    number = static_cast<std::uint64_t>(*signed_number);
  } else if (const std::uint64_t* unsigned_number = member->if_uint64()) {
    number = *unsigned_number;
  } else {
    return fail<std::uint64_t>(invalid(opts, keyed(key, " must be an integer")));
  }
  if (number > maximum) return fail<std::uint64_t>(invalid(opts, keyed(key, " is out of range")));
  return number;
} catch (const std::bad_alloc&) {
  return short_of_memory<std::uint64_t>(opts);
}

result<std::uint64_t> positive_uint64_field(const boost::json::object& object, std::string_view key,
                                            std::uint64_t default_value, std::uint64_t maximum,
                                            options opts) try {
  result<std::uint64_t> number = optional_uint64_field(object, key, default_value, maximum, opts);
  CORVEX_RETURN_IF_FAILED(number);
  // This covers the default as well: an absent key with a default of 0 fails here.
  if (*number == 0) return fail<std::uint64_t>(invalid(opts, keyed(key, " must be positive")));
  return number;
} catch (const std::bad_alloc&) {
  return short_of_memory<std::uint64_t>(opts);
}

result<std::chrono::milliseconds> positive_milliseconds_field(
    const boost::json::object& object, std::string_view key,
    std::chrono::milliseconds default_value, std::uint64_t maximum, options opts) {
  // A count above the signed range would turn negative as a duration.
  const std::uint64_t bound = maximum < largest_int64 ? maximum : largest_int64;
  // With a maximum of 60000 the bound stays 60000; with 18446744073709551615 it becomes
  // 9223372036854775807, so a count read from the object keeps its value in the cast below.
  result<std::uint64_t> count = positive_uint64_field(
      object, key, static_cast<std::uint64_t>(default_value.count()), bound, opts);
  CORVEX_RETURN_IF_FAILED(count);
  return std::chrono::milliseconds(static_cast<std::int64_t>(*count));
}

result<std::int32_t> optional_int32_field(const boost::json::object& object, std::string_view key,
                                          std::int32_t default_value, std::int32_t minimum,
                                          std::int32_t maximum, options opts) try {
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return default_value;
  std::int64_t number = 0;
  if (const std::int64_t* signed_number = member->if_int64()) {
    number = *signed_number;
  } else if (const std::uint64_t* unsigned_number = member->if_uint64()) {
    // Above this limit the cast below would give a negative number, so the value is refused first.
    if (*unsigned_number > largest_int64) {
      return fail<std::int32_t>(invalid(opts, keyed(key, " is out of range")));
    }
    number = static_cast<std::int64_t>(*unsigned_number);
  } else {
    return fail<std::int32_t>(invalid(opts, keyed(key, " must be an integer")));
  }
  // Compared while still 64 bits wide: 4294967297 is refused here, where narrowing first would
  // make it 1. The minimum and maximum themselves are accepted, and a default is not checked
  // against them.
  if (number < minimum || number > maximum) {
    return fail<std::int32_t>(invalid(opts, keyed(key, " is out of range")));
  }
  return static_cast<std::int32_t>(number);
} catch (const std::bad_alloc&) {
  return short_of_memory<std::int32_t>(opts);
}

}  // namespace corvex::json_config
