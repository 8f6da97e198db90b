/*
 * Turns JSON into checked endpoint records and records back into JSON. On the way in, a file
 * becomes one document, its list is read element by element, and an endpoint fills its record from
 * a strict object and its nested objects before the shared rules are applied; the first failure
 * ends the read. On the way out, private writers build the objects and may throw for lack of
 * memory, which the public writers turn into a null value. The key lists and name tables at the
 * top serve both directions, so a new key or enum value has to reach them as well as the reader
 * and the writer.
 */
#include "selvo/endpoint_config.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "corvex/json_config.hpp"

namespace selvo {

namespace {

namespace json_config = corvex::json_config;

constexpr std::int32_t invalid_code = 1;
// Memory shortage carries this code too, so the code alone does not tell the two apart;
// load_endpoint_configs asks corvex::is_out_of_memory instead.
constexpr std::int32_t not_found_code = 2;

// Every reader of this library reports with these; only a file that cannot be opened or held
// in memory gets code 2.
constexpr json_config::options json_options{
    .category = detail::category, .invalid_code = invalid_code, .not_found_code = not_found_code};

// Durations are signed: a count of 2^63 or more would not fit the std::int64_t that the writers
// emit.
constexpr std::uint64_t largest_milliseconds = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t largest_body_size = std::numeric_limits<std::uint64_t>::max();
// This bound is what makes the cast to 32 bits in parse_udp_config lossless: 4294967296 would
// otherwise turn into 0.
constexpr std::uint64_t largest_in_flight = std::numeric_limits<std::uint32_t>::max();

// The strict reader accepts these keys and no others, and the writer sizes its object by their
// number. A key written but not listed here would make the reader refuse the library's own output.
constexpr std::array<std::string_view, 8> endpoint_keys{"name",       "protocol", "bind", "connect",
                                                        "timeout_ms", "security", "http", "udp"};
constexpr std::array<std::string_view, 6> security_keys{
    "mode", "verify", "peer_name", "ca_file", "certificate_chain_file", "private_key_file"};
constexpr std::array<std::string_view, 1> http_keys{"max_body_size"};
constexpr std::array<std::string_view, 3> udp_keys{"resend_interval_ms", "max_in_flight",
                                                   "session_timeout_ms"};
constexpr std::array<std::string_view, 1> document_keys{"endpoints"};

// Read from text to value by the parser and from value to text by the writer. The parser's error
// messages spell the names out by hand, so they have to be kept in step with the tables.
constexpr json_config::enum_table<protocol, 3> protocol_names{{{
    {.name = "http", .value = protocol::http},
    {.name = "tcp", .value = protocol::tcp},
    {.name = "udp", .value = protocol::udp},
}}};
constexpr json_config::enum_table<security_mode, 3> security_mode_names{{{
    {.name = "none", .value = security_mode::none},
    {.name = "tls", .value = security_mode::tls},
    {.name = "dtls", .value = security_mode::dtls},
}}};
constexpr json_config::enum_table<verify_mode, 3> verify_mode_names{{{
    {.name = "defaulted", .value = verify_mode::defaulted},
    {.name = "none", .value = verify_mode::none},
    {.name = "peer", .value = verify_mode::peer},
}}};

// The result when memory runs out: "out of memory", code 2, the default location.
template <class T>
corvex::result<T> short_of_memory() noexcept {
  return corvex::fail<T>(corvex::out_of_memory_error(detail::category, not_found_code));
}

// The file's own message needs memory; when even that is short, "out of memory" stands for it.
corvex::result<std::vector<endpoint_config>> too_large_file() noexcept {
  // The function is noexcept and is also called from a handler, so a std::bad_alloc that left it
  // would end the program.
  try {
    return corvex::fail<std::vector<endpoint_config>>(
        json_config::not_found(json_options, "config file is too large to load"));
  } catch (const std::bad_alloc&) {
    return short_of_memory<std::vector<endpoint_config>>();
  }
}

// Has no handler of its own: a std::bad_alloc passes up to parse_endpoint_config, which turns it
// into an error. No key stands for `handle`, so it stays null in a record that was read.
corvex::result<security_config> parse_security_config(const boost::json::value& value) {
  auto object =
      json_config::require_strict_object(value, "endpoint security", security_keys, json_options);
  CORVEX_RETURN_IF_FAILED(object);
  // The first star unwraps the result, the second the pointer it holds; the reference copies
  // nothing.
  const boost::json::object& fields = **object;

  security_config security;
  // The record's initial value goes in as the fallback, so the defaults are written down once, in
  // the header.
  auto mode = json_config::optional_enum_field<security_mode>(
      fields, "mode", security.mode, security_mode_names,
      "endpoint security mode must be none, tls, or dtls", json_options);
  CORVEX_RETURN_IF_FAILED(mode);
  security.mode = *mode;
  auto verify = json_config::optional_enum_field<verify_mode>(
      fields, "verify", security.verify, verify_mode_names,
      "endpoint security verify must be defaulted, none, or peer", json_options);
  CORVEX_RETURN_IF_FAILED(verify);
  security.verify = *verify;

  // std::pair deduces `const char*` for names of different lengths, and the members are all
  // strings, so the braced list has a single element type. The keys are read in this order, which
  // decides whose error is reported when several are wrong.
  for (auto [key, field] :
       {std::pair{"peer_name", &security_config::peer_name},
        std::pair{"ca_file", &security_config::ca_file},
        std::pair{"certificate_chain_file", &security_config::certificate_chain_file},
        std::pair{"private_key_file", &security_config::private_key_file}}) {
    // The member is moved from until the assignment below gives it its text back; on failure the
    // whole record is dropped, so the gap is never seen.
    auto text =
        json_config::optional_string_field(fields, key, std::move(security.*field), json_options);
    CORVEX_RETURN_IF_FAILED(text);
    security.*field = std::move(*text);
  }
  return security;
}

corvex::result<http_config> parse_http_config(const boost::json::value& value) {
  auto object = json_config::require_strict_object(value, "endpoint http", http_keys, json_options);
  CORVEX_RETURN_IF_FAILED(object);
  const boost::json::object& fields = **object;

  http_config http;
  // The upper bound is the type's own maximum, so it excludes nothing; the lower end is what this
  // call checks.
  auto body = json_config::positive_uint64_field(fields, "max_body_size", http.max_body_size,
                                                 largest_body_size, json_options);
  CORVEX_RETURN_IF_FAILED(body);
  http.max_body_size = *body;
  return http;
}

corvex::result<udp_reliability_config> parse_udp_config(const boost::json::value& value) {
  auto object = json_config::require_strict_object(value, "endpoint udp", udp_keys, json_options);
  CORVEX_RETURN_IF_FAILED(object);
  const boost::json::object& fields = **object;

  udp_reliability_config udp;
  auto resend = json_config::positive_milliseconds_field(
      fields, "resend_interval_ms", udp.resend_interval_ms, largest_milliseconds, json_options);
  CORVEX_RETURN_IF_FAILED(resend);
  udp.resend_interval_ms = *resend;
  auto in_flight = json_config::positive_uint64_field(fields, "max_in_flight", udp.max_in_flight,
                                                      largest_in_flight, json_options);
  CORVEX_RETURN_IF_FAILED(in_flight);
  udp.max_in_flight = static_cast<std::uint32_t>(*in_flight);
  auto session = json_config::positive_milliseconds_field(
      fields, "session_timeout_ms", udp.session_timeout_ms, largest_milliseconds, json_options);
  CORVEX_RETURN_IF_FAILED(session);
  udp.session_timeout_ms = *session;
  return udp;
}

}  // namespace

// Stops at the first broken rule, in the order below. Records built in code come through here as
// well as parsed ones, hence the repeated checks for positive numbers. Addresses and security
// settings are not examined: an endpoint with empty `bind` and `connect` passes. Building an
// error's message can itself run out of memory, which the handler at the end covers.
corvex::result<void> validate(const endpoint_config& endpoint) try {
  constexpr std::chrono::milliseconds zero = std::chrono::milliseconds::zero();
  if (endpoint.name.empty()) {
    return corvex::fail(detail::make_error(invalid_code, "endpoint name is required"));
  }
  // Durations can be negative, so they are compared with `<=`; the unsigned counts need only the
  // test for 0.
  if (endpoint.timeout_ms <= zero) {
    return corvex::fail(detail::make_error(invalid_code, "timeout_ms must be positive"));
  }
  if (endpoint.http.max_body_size == 0) {
    return corvex::fail(detail::make_error(invalid_code, "max_body_size must be positive"));
  }
  if (endpoint.udp.resend_interval_ms <= zero) {
    return corvex::fail(detail::make_error(invalid_code, "resend_interval_ms must be positive"));
  }
  if (endpoint.udp.max_in_flight == 0) {
    return corvex::fail(detail::make_error(invalid_code, "max_in_flight must be positive"));
  }
  if (endpoint.udp.session_timeout_ms <= zero) {
    return corvex::fail(detail::make_error(invalid_code, "session_timeout_ms must be positive"));
  }
  return {};
} catch (const std::bad_alloc&) {
  return short_of_memory<void>();
}

// Also catches what the nested readers throw. The object {"name": "e"} is enough: it gives a tcp
// endpoint with a time-out of 5000 ms and default nested records.
corvex::result<endpoint_config> parse_endpoint_config(const boost::json::value& value) try {
  auto object = json_config::require_strict_object(value, "endpoint", endpoint_keys, json_options);
  CORVEX_RETURN_IF_FAILED(object);
  const boost::json::object& fields = **object;

  endpoint_config endpoint;
  auto name = json_config::required_string_field(fields, "name", "endpoint", json_options);
  CORVEX_RETURN_IF_FAILED(name);
  endpoint.name = std::move(*name);
  auto transport = json_config::optional_enum_field<protocol>(
      fields, "protocol", endpoint.protocol, protocol_names,
      "endpoint protocol must be http, tcp, or udp", json_options);
  CORVEX_RETURN_IF_FAILED(transport);
  endpoint.protocol = *transport;
  auto bind =
      json_config::optional_string_field(fields, "bind", std::move(endpoint.bind), json_options);
  CORVEX_RETURN_IF_FAILED(bind);
  endpoint.bind = std::move(*bind);
  auto connect = json_config::optional_string_field(fields, "connect", std::move(endpoint.connect),
                                                    json_options);
  CORVEX_RETURN_IF_FAILED(connect);
  endpoint.connect = std::move(*connect);
  auto timeout = json_config::positive_milliseconds_field(fields, "timeout_ms", endpoint.timeout_ms,
                                                          largest_milliseconds, json_options);
  CORVEX_RETURN_IF_FAILED(timeout);
  endpoint.timeout_ms = *timeout;

  // The sub-objects are read in this order whatever their order in the document.
  if (const boost::json::value* member = fields.if_contains("security")) {
    auto security = parse_security_config(*member);
    CORVEX_RETURN_IF_FAILED(security);
    endpoint.security = std::move(*security);
  }
  if (const boost::json::value* member = fields.if_contains("http")) {
    auto http = parse_http_config(*member);
    CORVEX_RETURN_IF_FAILED(http);
    endpoint.http = *http;
  }
  // An absent object leaves the default record, and a partial one changes only its own keys:
  // {"max_in_flight": 8} keeps the intervals of 50 and 5000 ms.
  if (const boost::json::value* member = fields.if_contains("udp")) {
    auto udp = parse_udp_config(*member);
    CORVEX_RETURN_IF_FAILED(udp);
    endpoint.udp = *udp;
  }

  // A record returned from here has therefore passed the same rules as one checked by a direct
  // call.
  auto valid = validate(endpoint);
  CORVEX_RETURN_IF_FAILED(valid);
  return endpoint;
} catch (const std::bad_alloc&) {
  return short_of_memory<endpoint_config>();
}

// All or nothing: one bad element discards the records made before it. Names are not compared, so
// duplicates are kept, and an empty array gives an empty list.
corvex::result<std::vector<endpoint_config>> parse_endpoint_configs(
    const boost::json::value& value) try {
  using endpoint_list = std::vector<endpoint_config>;
  auto object =
      json_config::require_strict_object(value, "config root", document_keys, json_options);
  CORVEX_RETURN_IF_FAILED(object);
  const boost::json::object& fields = **object;

  const boost::json::value* member = fields.if_contains("endpoints");
  // A missing key and a value that is not an array both end as a null pointer here and share one
  // message.
  const boost::json::array* elements = member != nullptr ? member->if_array() : nullptr;
  if (elements == nullptr) {
    return corvex::fail<endpoint_list>(
        detail::make_error(invalid_code, "config endpoints array is required"));
  }

  // Nothing is reserved: a list whose first element is wrong fails with that element's error,
  // however long the list is, and only records that are really made take memory.
  endpoint_list endpoints;
  for (const boost::json::value& element : *elements) {
    auto endpoint = parse_endpoint_config(element);
    CORVEX_RETURN_IF_FAILED(endpoint);
    // Growing the list may throw, while parse_endpoint_config returns its shortage as an error;
    // both reach the caller as the same "out of memory".
    endpoints.push_back(std::move(*endpoint));
  }
  return endpoints;
} catch (const std::bad_alloc&) {
  return short_of_memory<std::vector<endpoint_config>>();
}

// A list read from a file that took nearly all memory can run out of it while growing: memory
// that runs out there means the file is too large.
corvex::result<std::vector<endpoint_config>> load_endpoint_configs(const std::string& path) try {
  auto document = json_config::load_document(path, json_options);
  CORVEX_RETURN_IF_FAILED(document);
  // The parser turns its own std::bad_alloc into an error, so the handler below never sees it and
  // the result has to be inspected. Success and broken rules pass through unchanged.
  auto endpoints = parse_endpoint_configs(document->view());
  if (endpoints || !corvex::is_out_of_memory(endpoints.error())) return endpoints;
  // `document` still holds its memory here, so the longer message may not fit. In the handler
  // below, the locals are already destroyed and their memory is free again.
  return too_large_file();
} catch (const std::bad_alloc&) {
  return too_large_file();
}

namespace {

// The writers proper; memory that runs out throws here.
boost::json::value written(const udp_reliability_config& udp) {
  boost::json::object object;
  // Members keep the order in which they are inserted, which fixes the order of keys in the
  // output.
  object.reserve(udp_keys.size());
  // The braces refuse a narrowing conversion at compile time and settle the number's JSON kind as
  // a signed 64-bit integer.
  object.emplace("resend_interval_ms", std::int64_t{udp.resend_interval_ms.count()});
  object.emplace("max_in_flight", std::uint64_t{udp.max_in_flight});
  object.emplace("session_timeout_ms", std::int64_t{udp.session_timeout_ms.count()});
  return object;
}

boost::json::value written(const http_config& http) {
  boost::json::object object;
  object.reserve(http_keys.size());
  object.emplace("max_body_size", http.max_body_size);
  return object;
}

// Leaves `handle` out, so a record that has one set does not compare equal to itself after being
// written and read back.
boost::json::value written(const security_config& security) {
  boost::json::object object;
  object.reserve(security_keys.size());
  object.emplace("mode", security_mode_names.name_of(security.mode, security_mode::none));
  object.emplace("verify", verify_mode_names.name_of(security.verify, verify_mode::defaulted));
  object.emplace("peer_name", security.peer_name);
  object.emplace("ca_file", security.ca_file);
  object.emplace("certificate_chain_file", security.certificate_chain_file);
  object.emplace("private_key_file", security.private_key_file);
  return object;
}

boost::json::value written(const endpoint_config& endpoint) {
  boost::json::object object;
  object.reserve(endpoint_keys.size());
  object.emplace("name", endpoint.name);
  object.emplace("protocol", protocol_names.name_of(endpoint.protocol, protocol::tcp));
  object.emplace("bind", endpoint.bind);
  object.emplace("connect", endpoint.connect);
  object.emplace("timeout_ms", std::int64_t{endpoint.timeout_ms.count()});
  // Calls `written`, not to_json: a shortage in a nested object must throw and abandon the whole
  // endpoint, where to_json would leave a null member inside it.
  object.emplace("security", written(endpoint.security));
  object.emplace("http", written(endpoint.http));
  object.emplace("udp", written(endpoint.udp));
  return object;
}

// Does not validate: a record with an empty name is written as it stands, and the reader then
// refuses it.
boost::json::value written(const std::vector<endpoint_config>& endpoints) {
  boost::json::array elements;
  elements.reserve(endpoints.size());
  for (const endpoint_config& endpoint : endpoints) elements.push_back(written(endpoint));
  boost::json::object object;
  // Moved, so that the finished array is not copied element by element.
  object.emplace("endpoints", std::move(elements));
  return object;
}

}  // namespace

// As in the overloads below, the lambda delays the call to `written` until written_or_empty runs
// it, so that an exception is raised where it can be turned into a null value.
boost::json::value to_json(const udp_reliability_config& udp) {
  return json_config::written_or_empty([&] { return written(udp); });
}

boost::json::value to_json(const http_config& http) {
  return json_config::written_or_empty([&] { return written(http); });
}

boost::json::value to_json(const security_config& security) {
  return json_config::written_or_empty([&] { return written(security); });
}

boost::json::value to_json(const endpoint_config& endpoint) {
  return json_config::written_or_empty([&] { return written(endpoint); });
}

// An empty list gives {"endpoints": []}, which parse_endpoint_configs reads back as an empty list.
// A null value, by contrast, means failure.
boost::json::value to_json(const std::vector<endpoint_config>& endpoints) {
  return json_config::written_or_empty([&] { return written(endpoints); });
}

}  // namespace selvo
