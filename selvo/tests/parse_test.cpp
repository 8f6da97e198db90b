/*
 * Checks which JSON texts the endpoint readers accept, what record they give and which message
 * they report otherwise. Tables pair a text with a message or an expected record, and the loops
 * parse each text and pass the result to expect_outcome. Security rows are first wrapped in a
 * minimal endpoint and then go the same way. The integer members are crossed with one list of
 * literals, and a companion test compares their keys with those to_json writes. Many rows hold two
 * mistakes at once, so the tables also pin down the order of the checks.
 */
#include "selvo/endpoint_config.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/selvo_records.hpp"

namespace {

using namespace std::chrono_literals;
using selvo::endpoint_config;
using selvo::protocol;
using selvo::security_mode;
using selvo::verify_mode;
using test_support::expect_outcome;
using test_support::json;
using test_support::named;

// A row with a message leaves expected out, and a row with an empty message is compared with
// expected. The views do not own their text, so whatever they point to must live until check
// returns.
struct endpoint_case {
  const char* name;
  std::string_view json;
  std::string_view message;  // empty: the text reads as `expected`
  endpoint_config expected = {};
};

void check(const endpoint_case& row) {
  SCOPED_TRACE(row.name);
  expect_outcome(selvo::parse_endpoint_config(json(row.json)), row.message, row.expected);
}

// The rows with two mistakes pin down the reading order: unknown keys first, then name, protocol,
// bind and connect, timeout_ms, security, http, udp. The order of keys in the text has no say in
// this, so moving a step in the parser changes which message a caller sees.
TEST(ParseEndpoint, EndpointObject) {
  // A name of the wrong type counts as absent and gives "is required", while protocol, bind and
  // connect of the wrong type give "must be a string". named("a") with no change also serves for
  // protocol tcp and for empty bind and connect, because those are the defaults.
  const endpoint_case cases[] = {
      {"only a name leaves every default", R"({"name":"portal"})", "", named("portal")},
      {"every member",
       R"({"name":"cloud","protocol":"udp","bind":"0.0.0.0:9000","connect":"cloud:443",
           "timeout_ms":250,"security":{"mode":"dtls"},"http":{"max_body_size":1024},
           "udp":{"max_in_flight":8}})",
       "",
       named("cloud",
             [](endpoint_config& e) {
               e.protocol = protocol::udp;
               e.bind = "0.0.0.0:9000";
               e.connect = "cloud:443";
               e.timeout_ms = 250ms;
               e.security.mode = security_mode::dtls;
               e.http.max_body_size = 1024;
               e.udp.max_in_flight = 8;
             })},
      {"protocol http", R"({"name":"a","protocol":"http"})", "",
       named("a", [](endpoint_config& e) { e.protocol = protocol::http; })},
      {"protocol tcp", R"({"name":"a","protocol":"tcp"})", "", named("a")},
      {"empty bind and connect", R"({"name":"a","bind":"","connect":""})", "", named("a")},
      {"not an object: array", "[]", "endpoint must be an object"},
      {"not an object: null", "null", "endpoint must be an object"},
      {"not an object: string", R"("portal")", "endpoint must be an object"},
      {"empty object", "{}", "endpoint name is required"},
      {"empty name", R"({"name":""})", "endpoint name must not be empty"},
      {"name holds a number", R"({"name":5})", "endpoint name is required"},
      {"name holds null", R"({"name":null})", "endpoint name is required"},
      {"unknown key before the missing name", R"({"nmae":"a"})", "endpoint has unknown key: nmae"},
      {"unknown key after a bad name", R"({"name":5,"extra":1})",
       "endpoint has unknown key: extra"},
      {"only the first unknown key", R"({"name":"a","zeta":1,"alpha":2})",
       "endpoint has unknown key: zeta"},
      {"keys are case-sensitive", R"({"Name":"a"})", "endpoint has unknown key: Name"},
      {"handle has no key", R"({"name":"a","handle":null})", "endpoint has unknown key: handle"},
      {"protocol in upper case", R"({"name":"a","protocol":"TCP"})",
       "endpoint protocol must be http, tcp, or udp"},
      {"protocol with a space", R"({"name":"a","protocol":"tcp "})",
       "endpoint protocol must be http, tcp, or udp"},
      {"protocol holds a number", R"({"name":"a","protocol":1})", "protocol must be a string"},
      {"protocol holds null", R"({"name":"a","protocol":null})", "protocol must be a string"},
      {"bad name before bad protocol", R"({"protocol":"x","name":""})",
       "endpoint name must not be empty"},
      {"bad protocol before bad bind", R"({"bind":1,"protocol":"x","name":"a"})",
       "endpoint protocol must be http, tcp, or udp"},
      {"bind holds a number, reported before the time-out",
       R"({"name":"a","bind":1,"timeout_ms":0})", "bind must be a string"},
      {"connect holds null", R"({"name":"a","connect":null})", "connect must be a string"},
      {"bad connect before bad time-out", R"({"timeout_ms":0,"connect":[],"name":"a"})",
       "connect must be a string"},
      {"time-out 0", R"({"name":"a","timeout_ms":0})", "timeout_ms must be positive"},
      {"time-out 2.5", R"({"name":"a","timeout_ms":2.5})", "timeout_ms must be an integer"},
      {"time-out -5", R"({"name":"a","timeout_ms":-5})", "timeout_ms must not be negative"},
      {"bad time-out before bad security", R"({"security":null,"name":"a","timeout_ms":0})",
       "timeout_ms must be positive"},
      {"security before http whatever the document order",
       R"({"name":"a","udp":null,"http":null,"security":null})",
       "endpoint security must be an object"},
      {"http before udp whatever the document order", R"({"name":"a","udp":null,"http":null})",
       "endpoint http must be an object"},
  };
  for (const endpoint_case& row : cases) check(row);
}

struct security_case {
  const char* name;
  std::string_view json;  // the value of "security"
  std::string_view message;
  selvo::security_config expected = {};
};

// Starts from a default security_config and applies the change, so a row names only what differs
// from the defaults and need not be touched when a member is added.
template <class Change>
selvo::security_config security_with(Change change) {
  selvo::security_config security;
  change(security);
  return security;
}

// Unknown keys are reported first, then mode, verify and peer_name in turn, and ca_file before
// certificate_chain_file before private_key_file. With all three files set to 1 the message names
// ca_file, though it stands last in the text.
TEST(ParseEndpoint, SecurityObject) {
  const security_case cases[] = {
      {"empty object leaves the defaults", "{}", ""},
      {"only tls: verification defaulted, no files", R"({"mode":"tls"})", "",
       security_with([](selvo::security_config& s) { s.mode = security_mode::tls; })},
      {"every member",
       R"({"mode":"dtls","verify":"peer","peer_name":"cloud.example.com","ca_file":"/etc/ca.pem",
           "certificate_chain_file":"/etc/chain.pem","private_key_file":"/etc/key.pem"})",
       "",
       {.mode = security_mode::dtls,
        .verify = verify_mode::peer,
        .peer_name = "cloud.example.com",
        .ca_file = "/etc/ca.pem",
        .certificate_chain_file = "/etc/chain.pem",
        .private_key_file = "/etc/key.pem",
        .handle = {}}},
      {"mode none, verify none", R"({"mode":"none","verify":"none"})", "",
       security_with([](selvo::security_config& s) { s.verify = verify_mode::none; })},
      {"verify defaulted written out", R"({"verify":"defaulted"})", ""},
      {"empty file names", R"({"ca_file":"","private_key_file":""})", ""},
      {"null", "null", "endpoint security must be an object"},
      {"array", "[]", "endpoint security must be an object"},
      {"string", R"("tls")", "endpoint security must be an object"},
      {"unknown key", R"({"mode":"tls","key_file":"/k"})",
       "endpoint security has unknown key: key_file"},
      {"handle has no key", R"({"handle":{}})", "endpoint security has unknown key: handle"},
      {"unknown key before a bad mode", R"({"mode":"x","extra":1})",
       "endpoint security has unknown key: extra"},
      {"mode in upper case", R"({"mode":"TLS"})",
       "endpoint security mode must be none, tls, or dtls"},
      {"mode ssl", R"({"mode":"ssl"})", "endpoint security mode must be none, tls, or dtls"},
      {"mode holds a number", R"({"mode":1})", "mode must be a string"},
      {"mode holds null", R"({"mode":null})", "mode must be a string"},
      {"verify required", R"({"verify":"required"})",
       "endpoint security verify must be defaulted, none, or peer"},
      {"verify holds a boolean", R"({"verify":true})", "verify must be a string"},
      {"bad mode before bad verify", R"({"verify":"x","mode":"x"})",
       "endpoint security mode must be none, tls, or dtls"},
      {"bad verify before bad peer name", R"({"peer_name":1,"verify":"x"})",
       "endpoint security verify must be defaulted, none, or peer"},
      {"peer name holds a number", R"({"peer_name":1})", "peer_name must be a string"},
      {"ca file holds null", R"({"ca_file":null})", "ca_file must be a string"},
      {"chain file holds an array", R"({"certificate_chain_file":[]})",
       "certificate_chain_file must be a string"},
      {"key file holds an object", R"({"private_key_file":{}})",
       "private_key_file must be a string"},
      {"files are read in their fixed order",
       R"({"private_key_file":1,"certificate_chain_file":1,"ca_file":1})",
       "ca_file must be a string"},
      {"bad chain file before bad key file", R"({"private_key_file":1,"certificate_chain_file":1})",
       "certificate_chain_file must be a string"},
  };
  for (const security_case& row : cases) {
    // Wraps the object in a minimal endpoint: {} becomes {"name":"a","security":{}}. The joined
    // string is a temporary that the new row's json view points into. It lives to the end of this
    // statement, so check has to be called here and the row cannot be stored for later.
    check({row.name, R"({"name":"a","security":)" + std::string(row.json) + "}", row.message,
           named("a", [&](endpoint_config& e) { e.security = row.expected; })});
  }
}

// Both nested objects are read and checked whatever the protocol: max_body_size 0 is refused on a
// tcp endpoint, and 5 is kept on a udp one.
TEST(ParseEndpoint, HttpAndUdpObjects) {
  // Within udp the order is resend_interval_ms, max_in_flight, session_timeout_ms. In http an
  // unknown key is reported before a bad value.
  const endpoint_case cases[] = {
      {"empty http and udp objects leave the defaults", R"({"name":"a","http":{},"udp":{}})", "",
       named("a")},
      {"every udp member",
       R"({"name":"a","udp":{"resend_interval_ms":10,"max_in_flight":3,"session_timeout_ms":900}})",
       "",
       named("a",
             [](endpoint_config& e) {
               e.udp = {
                   .resend_interval_ms = 10ms, .max_in_flight = 3, .session_timeout_ms = 900ms};
             })},
      {"http is read on a tcp endpoint",
       R"({"name":"a","protocol":"tcp","http":{"max_body_size":0}})",
       "max_body_size must be positive"},
      {"udp is read on an http endpoint",
       R"({"name":"a","protocol":"http","udp":{"max_in_flight":0}})",
       "max_in_flight must be positive"},
      {"http tuning kept on a udp endpoint",
       R"({"name":"a","protocol":"udp","http":{"max_body_size":5}})", "",
       named("a",
             [](endpoint_config& e) {
               e.protocol = protocol::udp;
               e.http.max_body_size = 5;
             })},
      {"http holds null", R"({"name":"a","http":null})", "endpoint http must be an object"},
      {"http holds a number", R"({"name":"a","http":1024})", "endpoint http must be an object"},
      {"udp holds null", R"({"name":"a","udp":null})", "endpoint udp must be an object"},
      {"udp holds an array", R"({"name":"a","udp":[]})", "endpoint udp must be an object"},
      {"unknown http key", R"({"name":"a","http":{"max_body":1}})",
       "endpoint http has unknown key: max_body"},
      {"unknown http key before a bad body size",
       R"({"name":"a","http":{"max_body_size":0,"x":1}})", "endpoint http has unknown key: x"},
      {"unknown udp key", R"({"name":"a","udp":{"window":4}})",
       "endpoint udp has unknown key: window"},
      {"bad resend interval before bad in flight",
       R"({"name":"a","udp":{"max_in_flight":0,"resend_interval_ms":0}})",
       "resend_interval_ms must be positive"},
      {"bad in flight before bad session time-out",
       R"({"name":"a","udp":{"session_timeout_ms":0,"max_in_flight":0}})",
       "max_in_flight must be positive"},
  };
  for (const endpoint_case& row : cases) check(row);
}

// The integer members by the largest value each accepts.
enum class bound { int64_max, uint64_max, uint32_max };

struct integer_member {
  std::string_view key;
  bound largest;
  // Takes the literal as text and not as a number, so that forms such as 1e3, -0 and
  // 18446744073709551616 reach the JSON parser as they are written.
  std::function<std::string(std::string_view)> endpoint_text;  // the member holding a literal
  // uint64_t holds every accepted value, since zero and negatives are refused and the widest
  // member stops at 18446744073709551615.
  std::function<std::uint64_t(const endpoint_config&)> read;
};

struct literal_case {
  std::string_view literal;
  // What follows the key in the message for each bound (empty: the value is accepted).
  std::string_view int64_max, uint64_max, uint32_max;
};

// Adding an integer member takes a row here with its key, its largest value, its place in the text
// and its reader. The key also begins the expected message, so it must be spelled as in the JSON.
std::vector<integer_member> integer_members() {
  return {
      {"timeout_ms", bound::int64_max,
       [](std::string_view v) { return R"({"name":"a","timeout_ms":)" + std::string(v) + "}"; },
       [](const endpoint_config& e) { return static_cast<std::uint64_t>(e.timeout_ms.count()); }},
      {"max_body_size", bound::uint64_max,
       [](std::string_view v) {
         return R"({"name":"a","http":{"max_body_size":)" + std::string(v) + "}}";
       },
       [](const endpoint_config& e) { return e.http.max_body_size; }},
      {"resend_interval_ms", bound::int64_max,
       [](std::string_view v) {
         return R"({"name":"a","udp":{"resend_interval_ms":)" + std::string(v) + "}}";
       },
       [](const endpoint_config& e) {
         // The count is signed, but only positive values are accepted, so the cast keeps the
         // number.
         return static_cast<std::uint64_t>(e.udp.resend_interval_ms.count());
       }},
      {"max_in_flight", bound::uint32_max,
       [](std::string_view v) {
         return R"({"name":"a","udp":{"max_in_flight":)" + std::string(v) + "}}";
       },
       [](const endpoint_config& e) { return std::uint64_t{e.udp.max_in_flight}; }},
      {"session_timeout_ms", bound::int64_max,
       [](std::string_view v) {
         return R"({"name":"a","udp":{"session_timeout_ms":)" + std::string(v) + "}}";
       },
       [](const endpoint_config& e) {
         return static_cast<std::uint64_t>(e.udp.session_timeout_ms.count());
       }},
  };
}

// The keys of the integer members, as to_json writes them in an endpoint object or its
// nested objects.
void integer_keys(const boost::json::object& object, std::set<std::string>& keys) {
  for (const auto& [key, value] : object) {
    if (value.is_int64() || value.is_uint64()) keys.insert(std::string(key));
    // if_object gives null for anything that is not an object, which ends the recursion. Keys are
    // stored without their path, so two objects sharing an integer key would give one entry.
    if (const boost::json::object* inner = value.if_object()) integer_keys(*inner, keys);
  }
}

// A new integer member of the record, written by to_json, fails here until it has its row
// above.
TEST(ParseEndpoint, IntegerKindsAndBoundsHaveARowForEveryIntegerKey) {
  std::set<std::string> written;
  // A default record shows only the integer members that to_json writes at their default values;
  // one that it left out at its default would go unseen.
  integer_keys(selvo::to_json(endpoint_config{}).as_object(), written);
  std::set<std::string> rows;
  for (const integer_member& member : integer_members()) rows.insert(std::string(member.key));
  // Equality works both ways: it catches a written key with no row and a row whose key is no
  // longer written.
  EXPECT_EQ(rows, written);
}

TEST(ParseEndpoint, IntegerKindsAndBounds) {
  const std::vector<integer_member> members = integer_members();
  // The suffixes begin with a space because the key is put in front: "timeout_ms" and this one
  // give "timeout_ms must be positive".
  constexpr std::string_view positive = " must be positive";
  constexpr std::string_view range = " is out of range";
  constexpr std::string_view negative = " must not be negative";
  constexpr std::string_view integer = " must be an integer";
  // The large literals come in pairs, the last value that fits and the next one: 4294967295 and
  // 4294967296 for 32 bits, 9223372036854775807 and 9223372036854775808 for signed 64 bits,
  // 18446744073709551615 and 18446744073709551616 for unsigned 64 bits. Past the last pair the
  // message is about the kind of number and not its range. A fraction or exponent is refused even
  // when the value is whole, as in 1.0 and 1e3, and -0 counts as zero.
  const literal_case literals[] = {
      {"0", positive, positive, positive},
      {"1", "", "", ""},
      {"4294967295", "", "", ""},
      {"4294967296", "", "", range},
      {"9223372036854775807", "", "", range},
      {"9223372036854775808", range, "", range},
      {"18446744073709551615", range, "", range},
      {"18446744073709551616", integer, integer, integer},  // parsed as a double
      {"-1", negative, negative, negative},
      {"-9223372036854775808", negative, negative, negative},
      {"-0", positive, positive, positive},
      {"1.0", integer, integer, integer},
      {"1e3", integer, integer, integer},
      {R"("10")", integer, integer, integer},
      {"null", integer, integer, integer},
      {"true", integer, integer, integer},
      {"[1]", integer, integer, integer},
      {"{}", integer, integer, integer},
  };
  for (const integer_member& member : members) {
    for (const literal_case& row : literals) {
      SCOPED_TRACE(std::string(member.key) + " = " + std::string(row.literal));
      // For 4294967296 this picks " is out of range" for max_in_flight and the empty text, meaning
      // accepted, for timeout_ms and max_body_size.
      const std::string_view suffix = member.largest == bound::int64_max    ? row.int64_max
                                      : member.largest == bound::uint64_max ? row.uint64_max
                                                                            : row.uint32_max;
      const auto parsed = selvo::parse_endpoint_config(json(member.endpoint_text(row.literal)));
      if (suffix.empty()) {
        // ASSERT, because the value is read on the next line; a failure ends the whole test, so
        // later members and literals are not tried.
        ASSERT_TRUE(parsed.has_value()) << ::testing::PrintToString(parsed.error());
        // Comparing text catches a value that was cut down or changed sign. It needs accepted
        // literals to be in the form to_string gives: plain digits with no sign, point or leading
        // zero.
        EXPECT_EQ(std::to_string(member.read(*parsed)), row.literal);
      } else {
        ASSERT_FALSE(parsed.has_value());
        // The message names the member alone, without the object around it: "max_in_flight is out
        // of range", with no mention of udp.
        EXPECT_EQ(parsed.error(),
                  test_support::reader_error(std::string(member.key) + std::string(suffix)));
      }
    }
  }
}

struct document_case {
  const char* name;
  std::string_view json;
  std::string_view message;  // empty: the text reads as `expected`
  std::vector<endpoint_config> expected = {};
};

// The list reader keeps the order and the repeats of the array, so b, a, b gives three records. It
// gives either the whole list or one error: the first failing element decides, and good elements
// before it are not returned.
TEST(ParseEndpointList, Document) {
  // Root keys are checked before the array is looked for, so {"Endpoints":[]} is reported as an
  // unknown key and not as an absent array. An element's error has the same words as from
  // parse_endpoint_config, with no index.
  const document_case cases[] = {
      {"empty array", R"({"endpoints":[]})", ""},
      {"one tls endpoint",
       R"({"endpoints":[{"name":"cloud","connect":"cloud.example.com:443",
                         "security":{"mode":"tls","verify":"peer"}}]})",
       "",
       {named("cloud",
              [](endpoint_config& e) {
                e.connect = "cloud.example.com:443";
                e.security.mode = security_mode::tls;
                e.security.verify = verify_mode::peer;
              })}},
      {"array order and repeated names kept",
       R"({"endpoints":[{"name":"b","protocol":"udp"},{"name":"a"},{"name":"b"}]})",
       "",
       {named("b", [](endpoint_config& e) { e.protocol = protocol::udp; }), named("a"),
        named("b")}},
      {"root is an array", R"([{"name":"a"}])", "config root must be an object"},
      {"root is null", "null", "config root must be an object"},
      {"other key next to endpoints", R"({"endpoints":[],"version":1})",
       "config root has unknown key: version"},
      {"unknown key before the missing array", R"({"Endpoints":[]})",
       "config root has unknown key: Endpoints"},
      {"second element fails, nothing names it",
       R"({"endpoints":[{"name":"a"},{"name":"b","protocol":"sctp"}]})",
       "endpoint protocol must be http, tcp, or udp"},
      {"first failing element decides", R"({"endpoints":[{"name":""},{"name":"b","bind":1}]})",
       "endpoint name must not be empty"},
      {"element is a number", R"({"endpoints":[5]})", "endpoint must be an object"},
      {"element is null after a good one", R"({"endpoints":[{"name":"a"},null]})",
       "endpoint must be an object"},
  };
  for (const document_case& row : cases) {
    SCOPED_TRACE(row.name);
    expect_outcome(selvo::parse_endpoint_configs(json(row.json)), row.message, row.expected);
  }
}

// An absent key and a value of the wrong type give the same message; a lone endpoint object is not
// taken as a list of one.
TEST(ParseEndpointList, MissingOrNonArrayEndpoints) {
  const char* const documents[] = {
      "{}",
      R"({"endpoints":null})",
      R"({"endpoints":{}})",
      R"({"endpoints":{"name":"a"}})",
      R"({"endpoints":"a"})",
      R"({"endpoints":0})",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    const auto parsed = selvo::parse_endpoint_configs(json(document));
    ASSERT_FALSE(parsed.has_value());
    // This check is also given the name of the reporting function, which the message tables above
    // do not state.
    test_support::expect_library_error(parsed.error(), "parse_endpoint_configs",
                                       "config endpoints array is required");
  }
}

}  // namespace
