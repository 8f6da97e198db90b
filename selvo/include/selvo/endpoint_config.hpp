#pragma once

// The description of one network endpoint (name, protocol, addresses, time-out, transport
// security, HTTP and reliable-UDP tuning): records, validation, the strict JSON reader and
// the JSON writer. The library records configuration only; it opens no socket and reads no
// certificate file.

#include "corvex/requirements.hpp"
#if CORVEX_HAS_STD_EXPECTED

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "corvex/error.hpp"

namespace selvo {

// The endpoint's transport, its transport security and how its peer is verified; each
// value's JSON text is its name.
enum class protocol : std::int32_t { http = 0, tcp = 1, udp = 2 };
enum class security_mode : std::int32_t { none = 0, tls = 1, dtls = 2 };
enum class verify_mode : std::int32_t { defaulted = 0, none = 1, peer = 2 };

// An endpoint's "http" object: the largest message body, in bytes.
struct http_config {
  std::uint64_t max_body_size = 16777216;

  friend bool operator==(const http_config&, const http_config&) = default;
};

// An endpoint's "udp" object: reliable-UDP tuning.
struct udp_reliability_config {
  std::chrono::milliseconds resend_interval_ms{50};
  std::uint32_t max_in_flight = 64;
  std::chrono::milliseconds session_timeout_ms{5000};

  friend bool operator==(const udp_reliability_config&, const udp_reliability_config&) = default;
};

// An endpoint's "security" object. The file names are recorded, never opened.
struct security_config {
  security_mode mode = security_mode::none;
  verify_mode verify = verify_mode::defaulted;
  std::string peer_name{};
  std::string ca_file{};
  std::string certificate_chain_file{};
  std::string private_key_file{};
  // An opaque object owned by whoever set it; never read, parsed or written by this library.
  std::shared_ptr<void> handle{};

  // Compares `handle` by identity.
  friend bool operator==(const security_config&, const security_config&) = default;
};

// One endpoint; the defaults are its members' initial values (an empty name, which
// validate refuses).
struct endpoint_config {
  std::string name{};
  selvo::protocol protocol = selvo::protocol::tcp;
  std::string bind{};
  std::string connect{};
  std::chrono::milliseconds timeout_ms{5000};
  security_config security{};
  http_config http{};
  udp_reliability_config udp{};

  friend bool operator==(const endpoint_config&, const endpoint_config&) = default;
};

// Every function below that returns a result fails with "out of memory", code 2 and the
// default location when memory runs out; making that error needs no memory.

// Success, or the first rule the endpoint breaks (category "selvo", code 1).
[[nodiscard]] corvex::result<void> validate(const endpoint_config& endpoint);

// One endpoint object, read strictly (unknown keys rejected) and then validated.
[[nodiscard]] corvex::result<endpoint_config> parse_endpoint_config(
    const boost::json::value& value);
// A document {"endpoints": [endpoint, ...]}, in array order.
[[nodiscard]] corvex::result<std::vector<endpoint_config>> parse_endpoint_configs(
    const boost::json::value& value);
// The same document read from a file; a file that cannot be opened ("config file not found")
// or is too large for memory, while it is read and parsed or while the readers copy from it
// ("config file is too large to load", or "out of memory" should even that message not fit),
// fails with code 2.
[[nodiscard]] corvex::result<std::vector<endpoint_config>> load_endpoint_configs(
    const std::string& path);

// JSON objects in the shape the readers accept, every key written in a fixed order
// (`handle` is never written); a null value, which no record renders as, when memory runs out.
[[nodiscard]] boost::json::value to_json(const udp_reliability_config& udp);
[[nodiscard]] boost::json::value to_json(const http_config& http);
[[nodiscard]] boost::json::value to_json(const security_config& security);
[[nodiscard]] boost::json::value to_json(const endpoint_config& endpoint);
// {"endpoints": [...]}, in list order.
[[nodiscard]] boost::json::value to_json(const std::vector<endpoint_config>& endpoints);

namespace detail {

// The category of every error this library makes.
inline constexpr std::string_view category = "selvo";

// The library's error: category "selvo", the code, the message and the location.
[[nodiscard]] corvex::error make_error(
    std::int32_t code, std::string message,
    corvex::source_location location = corvex::source_location::current());

}  // namespace detail
}  // namespace selvo

#endif  // CORVEX_HAS_STD_EXPECTED
