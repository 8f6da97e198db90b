// Reads one endpoint with the installed endpoint library and prints what it read; a
// configuration error is printed with the foundation's description.
#include <cstdio>
#include <string_view>

#include <boost/json/parse.hpp>

#include "corvex/error.hpp"
#include "selvo/endpoint_config.hpp"

namespace {

// Parses a built-in JSON text, hands the value to the endpoint reader and prints one line of name,
// protocol, timeout and security mode; either step failing prints to stderr and exits with 1.
constexpr std::string_view endpoint_text =
    R"({"name": "probe", "connect": "localhost:443", "security": {"mode": "tls"}})";

const char* protocol_text(selvo::protocol protocol) {
  switch (protocol) {
    case selvo::protocol::http:
      return "http";
    case selvo::protocol::tcp:
      return "tcp";
    case selvo::protocol::udp:
      return "udp";
  }
  // Reached only by a value outside the three cases; flowing off the end instead would be
  // undefined.
  return "?";
}

}  // namespace

int main() {
  boost::system::error_code ec;
  const boost::json::value document = boost::json::parse(endpoint_text, ec);
  if (ec) {
    std::fprintf(stderr, "parse failed: %s\n", ec.message().c_str());
    return 1;
  }
  // The text gives no protocol or timeout, so those printed come from the reader.
  const auto endpoint = selvo::parse_endpoint_config(document);
  if (!endpoint) {
    std::fprintf(stderr, "%s\n", endpoint.error().describe().c_str());
    return 1;
  }
  std::printf("%s %s %lld %s\n", endpoint->name.c_str(), protocol_text(endpoint->protocol),
              static_cast<long long>(endpoint->timeout_ms.count()),
              endpoint->security.mode == selvo::security_mode::tls ? "tls" : "other");
  return 0;
}
