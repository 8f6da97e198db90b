/*
 * Verifies the writing side: to_json turns records into JSON values, which are compared as text,
 * by number kind, or by parsing them again. Exact texts fix the key names and their order; the
 * round trips then take generated records through to_json, text and the parser and require an
 * equal record at the end. The writer accepts values the parser refuses, such as an empty name, so
 * the generated records stay within what the parser takes. The handle is left out of the text.
 */
#include "selvo/endpoint_config.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "test_support/selvo_records.hpp"

namespace {

using namespace std::chrono_literals;
using selvo::endpoint_config;
using selvo::protocol;
using selvo::security_mode;
using selvo::verify_mode;
using test_support::json;
using test_support::named;

constexpr auto largest_duration =
    std::chrono::milliseconds(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t largest_uint64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t largest_uint32 = std::numeric_limits<std::uint32_t>::max();

// Serializes without added whitespace and in the order in which members were inserted, so
// comparing whole texts also checks the order of keys.
std::string text_of(const boost::json::value& value) {
  return boost::json::serialize(value);
}

// Members at their default are written too. A changed default or a new key changes this text; a
// new key must also be known to the parser, which refuses unknown ones and would fail the round
// trips.
TEST(RenderEndpoint, DefaultRecordWritesEveryKeyInOrder) {
  EXPECT_EQ(text_of(selvo::to_json(endpoint_config{})),
            R"({"name":"","protocol":"tcp","bind":"","connect":"","timeout_ms":5000,)"
            R"("security":{"mode":"none","verify":"defaulted","peer_name":"","ca_file":"",)"
            R"("certificate_chain_file":"","private_key_file":""},)"
            R"("http":{"max_body_size":16777216},)"
            R"("udp":{"resend_interval_ms":50,"max_in_flight":64,"session_timeout_ms":5000}})");
}

// The three file fields and the three durations get different values, so a swap among them would
// change the text. The handle is set but has no counterpart in the output.
TEST(RenderEndpoint, EveryFieldGoesToItsOwnKey) {
  const endpoint_config endpoint = named("cloud", [](endpoint_config& e) {
    e.protocol = protocol::udp;
    e.bind = "0.0.0.0:9000";
    e.connect = "cloud.example.com:443";
    e.timeout_ms = 1234ms;
    e.security = {.mode = security_mode::dtls,
                  .verify = verify_mode::peer,
                  .peer_name = "peer",
                  .ca_file = "ca",
                  .certificate_chain_file = "chain",
                  .private_key_file = "key",
                  .handle = std::make_shared<int>(3)};
    // 18446744073709551615 survives only if the number is written as unsigned: as std::int64_t it
    // would become -1, and a double cannot hold it exactly.
    e.http.max_body_size = largest_uint64;
    e.udp = {.resend_interval_ms = 7ms, .max_in_flight = largest_uint32, .session_timeout_ms = 9ms};
  });
  EXPECT_EQ(text_of(selvo::to_json(endpoint)),
            R"({"name":"cloud","protocol":"udp","bind":"0.0.0.0:9000",)"
            R"("connect":"cloud.example.com:443","timeout_ms":1234,)"
            R"("security":{"mode":"dtls","verify":"peer","peer_name":"peer","ca_file":"ca",)"
            R"("certificate_chain_file":"chain","private_key_file":"key"},)"
            R"("http":{"max_body_size":18446744073709551615},)"
            R"("udp":{"resend_interval_ms":7,"max_in_flight":4294967295,"session_timeout_ms":9}})");
}

TEST(RenderEndpoint, SubRecordsRenderOnTheirOwn) {
  EXPECT_EQ(text_of(selvo::to_json(selvo::http_config{.max_body_size = 1})),
            R"({"max_body_size":1})");
  EXPECT_EQ(text_of(selvo::to_json(selvo::udp_reliability_config{
                .resend_interval_ms = 1ms, .max_in_flight = 2, .session_timeout_ms = 3ms})),
            R"({"resend_interval_ms":1,"max_in_flight":2,"session_timeout_ms":3})");
  selvo::security_config security;
  security.mode = security_mode::tls;
  security.verify = verify_mode::none;
  security.peer_name = "p";
  EXPECT_EQ(text_of(selvo::to_json(security)),
            R"({"mode":"tls","verify":"none","peer_name":"p","ca_file":"",)"
            R"("certificate_chain_file":"","private_key_file":""})");
}

// Checks the kind stored in the JSON value, which text cannot show: 0 looks the same as signed and
// unsigned. Durations are signed, max_body_size and max_in_flight unsigned, so code that reads the
// value directly can rely on the matching accessor.
TEST(RenderEndpoint, IntegerKinds) {
  // Invalid values are written as they stand: the writer does not validate.
  const endpoint_config endpoint = named("", [](endpoint_config& e) {
    e.timeout_ms = -1ms;
    e.http.max_body_size = 0;
    e.udp.max_in_flight = 0;
  });
  const boost::json::value value = selvo::to_json(endpoint);
  const boost::json::object& object = value.as_object();
  const boost::json::object& udp = object.at("udp").as_object();
  EXPECT_TRUE(object.at("timeout_ms").is_int64());
  EXPECT_EQ(object.at("timeout_ms").as_int64(), -1);
  EXPECT_TRUE(object.at("http").as_object().at("max_body_size").is_uint64());
  EXPECT_TRUE(udp.at("resend_interval_ms").is_int64());
  EXPECT_TRUE(udp.at("max_in_flight").is_uint64());
  EXPECT_TRUE(udp.at("session_timeout_ms").is_int64());
}

struct enum_text_case {
  const char* name;
  endpoint_config endpoint;
  std::string_view protocol, mode, verify;
};

// Values outside the enumerations must still render as text that the parser accepts. 3 lies just
// past the three listed values, and negatives catch a lookup that only checks the upper end. The
// fallback for protocol is tcp although value 0 is http, so falling back to 0 would fail.
TEST(RenderEndpoint, EnumerationTexts) {
  const enum_text_case cases[] = {
      {"listed values",
       named("a",
             [](endpoint_config& e) {
               e.protocol = protocol::http;
               e.security.mode = security_mode::tls;
               e.security.verify = verify_mode::none;
             }),
       "http", "tls", "none"},
      {"other listed values",
       named("a",
             [](endpoint_config& e) {
               e.protocol = protocol::udp;
               e.security.mode = security_mode::dtls;
               e.security.verify = verify_mode::peer;
             }),
       "udp", "dtls", "peer"},
      {"value 0 of each",
       named("a",
             [](endpoint_config& e) {
               e.protocol = protocol::http;
               e.security.mode = security_mode::none;
               e.security.verify = verify_mode::defaulted;
             }),
       "http", "none", "defaulted"},
      {"above the range: the defaults' texts",
       named("a",
             [](endpoint_config& e) {
               e.protocol = static_cast<protocol>(3);
               e.security.mode = static_cast<security_mode>(3);
               e.security.verify = static_cast<verify_mode>(3);
             }),
       "tcp", "none", "defaulted"},
      {"negative: the defaults' texts",
       named("a",
             [](endpoint_config& e) {
               e.protocol = static_cast<protocol>(-1);
               e.security.mode = static_cast<security_mode>(-1);
               e.security.verify = static_cast<verify_mode>(-7);
             }),
       "tcp", "none", "defaulted"},
  };
  for (const enum_text_case& row : cases) {
    SCOPED_TRACE(row.name);
    const boost::json::value value = selvo::to_json(row.endpoint);
    const boost::json::object& security = value.at("security").as_object();
    EXPECT_EQ(value.at("protocol").as_string(), row.protocol);
    EXPECT_EQ(security.at("mode").as_string(), row.mode);
    EXPECT_EQ(security.at("verify").as_string(), row.verify);
  }
}

// The one default the parser refuses is the empty name: a default record renders, but needs a name
// before it can be read back.
TEST(RenderEndpoint, EmptyNameRendersButDoesNotReadBack) {
  const boost::json::value value = selvo::to_json(endpoint_config{});
  const auto parsed = selvo::parse_endpoint_config(json(text_of(value)));
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), test_support::reader_error("endpoint name must not be empty"));
}

// Valid records that take each field in turn to its bounds and listed values, plus one with
// every field at its smallest and one with every field at its largest.
std::vector<endpoint_config> generated_endpoints() {
  std::vector<endpoint_config> endpoints;
  const endpoint_config base = named("generated");
  // Each call starts from a fresh copy of base, so a record differs from it in what change does
  // and nothing else. change runs before add returns, which is why the callers may capture loop
  // variables by reference.
  const auto add = [&](auto change) {
    endpoint_config endpoint = base;
    change(endpoint);
    endpoints.push_back(std::move(endpoint));
  };
  // Covers characters that JSON must escape, multi-byte UTF-8 and a text of 300 characters. The
  // bytes of the non-ASCII text must come back as they went in.
  const std::string texts[] = {"",      "0.0.0.0:8080",       "[::1]:443", "\"quoted\" \\ \n\t",
                               "ünï €", std::string(300, 'x')};
  endpoints.push_back(base);
  for (const std::string& text : texts) {
    // The parser refuses an empty name, so the empty text is used for the other six fields only.
    if (!text.empty()) add([&](endpoint_config& e) { e.name = text; });
    add([&](endpoint_config& e) { e.bind = text; });
    add([&](endpoint_config& e) { e.connect = text; });
    add([&](endpoint_config& e) { e.security.peer_name = text; });
    add([&](endpoint_config& e) { e.security.ca_file = text; });
    add([&](endpoint_config& e) { e.security.certificate_chain_file = text; });
    add([&](endpoint_config& e) { e.security.private_key_file = text; });
  }
  for (const protocol value : {protocol::http, protocol::tcp, protocol::udp}) {
    add([&](endpoint_config& e) { e.protocol = value; });
  }
  for (const security_mode value : {security_mode::none, security_mode::tls, security_mode::dtls}) {
    add([&](endpoint_config& e) { e.security.mode = value; });
  }
  for (const verify_mode value : {verify_mode::defaulted, verify_mode::none, verify_mode::peer}) {
    add([&](endpoint_config& e) { e.security.verify = value; });
  }
  // 0 is left out because the parser requires positive durations. 4294967296 needs more than 32
  // bits, so it exposes a narrowing step.
  for (const std::chrono::milliseconds value : {1ms, 4294967296ms, largest_duration}) {
    add([&](endpoint_config& e) { e.timeout_ms = value; });
    add([&](endpoint_config& e) { e.udp.resend_interval_ms = value; });
    add([&](endpoint_config& e) { e.udp.session_timeout_ms = value; });
  }
  for (const std::uint64_t value : {std::uint64_t{1}, std::uint64_t{4294967296},
                                    std::uint64_t{9223372036854775808u}, largest_uint64}) {
    add([&](endpoint_config& e) { e.http.max_body_size = value; });
  }
  for (const std::uint32_t value : {1u, largest_uint32}) {
    add([&](endpoint_config& e) { e.udp.max_in_flight = value; });
  }
  // Smallest numbers the parser accepts, 1 for each, with a one-letter name; the other texts stay
  // empty as in base.
  add([](endpoint_config& e) {
    e.name = "s";
    e.protocol = protocol::http;
    e.timeout_ms = e.udp.resend_interval_ms = e.udp.session_timeout_ms = 1ms;
    e.http.max_body_size = 1;
    e.udp.max_in_flight = 1;
  });
  add([](endpoint_config& e) {
    e.protocol = protocol::udp;
    e.security.mode = security_mode::dtls;
    e.security.verify = verify_mode::peer;
    e.timeout_ms = e.udp.resend_interval_ms = e.udp.session_timeout_ms = largest_duration;
    e.http.max_body_size = largest_uint64;
    e.udp.max_in_flight = largest_uint32;
  });
  // 68 records: the base, 41 from the texts, 9 from the enumerations, 9 durations, 4 body sizes, 2
  // in-flight counts and the 2 combined ones.
  return endpoints;
}

// Going through text and not the JSON value itself matters, since the JSON parser decides number
// kinds again: 1 written as unsigned comes back signed, and the endpoint parser must accept both.
TEST(RenderEndpoint, ReadsBackAsTheSameRecord) {
  for (const endpoint_config& endpoint : generated_endpoints()) {
    const std::string text = text_of(selvo::to_json(endpoint));
    SCOPED_TRACE(text);
    const auto parsed = selvo::parse_endpoint_config(json(text));
    ASSERT_TRUE(parsed.has_value()) << ::testing::PrintToString(parsed.error());
    EXPECT_EQ(*parsed, endpoint);
  }
}

TEST(RenderEndpoint, HandleIsNeitherWrittenNorReadBack) {
  endpoint_config endpoint = named("a");
  const std::string without_handle = text_of(selvo::to_json(endpoint));
  endpoint.security.handle = std::make_shared<int>(5);
  const std::string text = text_of(selvo::to_json(endpoint));
  EXPECT_EQ(text, without_handle);

  const auto parsed = selvo::parse_endpoint_config(json(text));
  ASSERT_TRUE(parsed.has_value()) << ::testing::PrintToString(parsed.error());
  EXPECT_EQ(parsed->security.handle, nullptr);
  // The parsed record has a null handle, so the original's is cleared before the two are compared;
  // the rest must then be equal.
  endpoint.security.handle.reset();
  EXPECT_EQ(*parsed, endpoint);
}

TEST(RenderEndpointList, WritesOneObjectPerEndpointInOrder) {
  // An empty list still writes the key, as the parser reports a missing endpoints array as an
  // error.
  EXPECT_EQ(text_of(selvo::to_json(std::vector<endpoint_config>{})), R"({"endpoints":[]})");

  const std::vector<endpoint_config> endpoints{named("b"), named("a"), named("b")};
  const boost::json::value value = selvo::to_json(endpoints);
  // A second member would make the document unreadable, as the parser refuses other keys in the
  // root.
  ASSERT_EQ(value.as_object().size(), 1u);
  const boost::json::array& elements = value.at("endpoints").as_array();
  ASSERT_EQ(elements.size(), endpoints.size());
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    EXPECT_EQ(elements[i], selvo::to_json(endpoints[i])) << "element " << i;
  }
}

TEST(RenderEndpointList, ReadsBackAsTheSameList) {
  // The twins share a name and differ in protocol, so losing or swapping either one shows up.
  const std::vector<std::vector<endpoint_config>> lists{
      {},
      {named("only")},
      {named("twin"), named("twin", [](endpoint_config& e) { e.protocol = protocol::udp; })},
      generated_endpoints(),
  };
  for (const std::vector<endpoint_config>& list : lists) {
    const std::string text = text_of(selvo::to_json(list));
    // The generated list renders to a very long text; its first 200 characters are enough to tell
    // the lists apart.
    SCOPED_TRACE(text.substr(0, 200));
    const auto parsed = selvo::parse_endpoint_configs(json(text));
    ASSERT_TRUE(parsed.has_value()) << ::testing::PrintToString(parsed.error());
    EXPECT_EQ(*parsed, list);
  }
}

}  // namespace
