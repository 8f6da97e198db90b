#include "selvo/endpoint_config.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using selvo_test::reader_error;
using test_support::json;

// One read of an object, in the order the reader makes them: a member given a value that
// fails it, and the message of that failure.
struct read_step {
  std::string key;
  std::string wrong_value;  // JSON text
  std::string message;
};

// An object of an endpoint list document: how to embed it in a whole document, and its reads.
struct object_reads {
  const char* name;
  std::string (*embed)(const std::string& object);
  std::vector<read_step> steps;
  std::string valid_members = "";  // written first, so that only the two wrong reads fail
};

std::string as_document(const std::string& object) {
  return object;
}
std::string as_endpoint(const std::string& object) {
  return R"({"endpoints": [)" + object + "]}";
}
std::string as_security(const std::string& object) {
  return as_endpoint(R"({"name": "e", "security": )" + object + "}");
}
std::string as_http(const std::string& object) {
  return as_endpoint(R"({"name": "e", "http": )" + object + "}");
}
std::string as_udp(const std::string& object) {
  return as_endpoint(R"({"name": "e", "udp": )" + object + "}");
}

// The unknown-key check comes first in every object.
read_step unknown_key(const std::string& context) {
  return {"unknown_key", "0", context + " has unknown key: unknown_key"};
}

std::vector<object_reads> endpoint_objects() {
  return {
      {"document",
       as_document,
       {unknown_key("config root"), {"endpoints", "5", "config endpoints array is required"}}},
      {"endpoint",
       as_endpoint,
       {unknown_key("endpoint"),
        {"name", "5", "endpoint name is required"},
        {"protocol", "5", "protocol must be a string"},
        {"bind", "5", "bind must be a string"},
        {"connect", "5", "connect must be a string"},
        {"timeout_ms", "0", "timeout_ms must be positive"},
        {"security", "5", "endpoint security must be an object"},
        {"http", "5", "endpoint http must be an object"},
        {"udp", "5", "endpoint udp must be an object"}},
       R"("name": "e", )"},
      {"endpoint security",
       as_security,
       {unknown_key("endpoint security"),
        {"mode", "5", "mode must be a string"},
        {"verify", "5", "verify must be a string"},
        {"peer_name", "5", "peer_name must be a string"},
        {"ca_file", "5", "ca_file must be a string"},
        {"certificate_chain_file", "5", "certificate_chain_file must be a string"},
        {"private_key_file", "5", "private_key_file must be a string"}}},
      {"endpoint http",
       as_http,
       {unknown_key("endpoint http"), {"max_body_size", "0", "max_body_size must be positive"}}},
      {"endpoint udp",
       as_udp,
       {unknown_key("endpoint udp"),
        {"resend_interval_ms", "0", "resend_interval_ms must be positive"},
        {"max_in_flight", "0", "max_in_flight must be positive"},
        {"session_timeout_ms", "0", "session_timeout_ms must be positive"}}},
  };
}

// For each pair of neighbouring reads, both members wrong and the later one written first:
// the earlier read's error is the one reported.
TEST(ReadOrder, EarlierReadWinsWhateverTheOrderOfKeys) {
  for (const object_reads& object : endpoint_objects()) {
    for (std::size_t i = 0; i + 1 < object.steps.size(); ++i) {
      const read_step& earlier = object.steps[i];
      const read_step& later = object.steps[i + 1];
      // Of two equal keys the parser keeps the last, so a wrong member overrides a valid one.
      const std::string text =
          object.embed("{" + object.valid_members + "\"" + later.key + "\": " + later.wrong_value +
                       ", \"" + earlier.key + "\": " + earlier.wrong_value + "}");
      SCOPED_TRACE(std::string(object.name) + ": " + text);
      const auto read = selvo::parse_endpoint_configs(json(text));
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), earlier.message);
      EXPECT_EQ(read.error().category(), "selvo");
    }
  }
}

// Endpoints are read in array order: of two wrong ones, the first one's error is reported.
TEST(ReadOrder, FirstWrongEndpointWins) {
  const auto read = selvo::parse_endpoint_configs(
      json(R"({"endpoints": [{"name": "a"}, {"name": ""}, {"name": 5}]})"));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), reader_error("endpoint name must not be empty"));
}

}  // namespace
