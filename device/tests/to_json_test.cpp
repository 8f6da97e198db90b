// The configuration's writer against its readers, its records and the fuzz dictionary: what is
// written reads back as the same record, every record has one written key per field, and every
// written key is a token of the dictionary, so that a field added to a record, or a key to a
// reader, and not to the writer or the dictionary fails here; its keys come in the order of the
// repository's example.

#include "vitrine/config.hpp"

#include <chrono>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <boost/pfr.hpp>

#include "corvex/config.hpp"
#include "selvo/endpoint_config.hpp"
#include "test_support/device_records.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"

namespace vitrine {
namespace {

using namespace std::chrono_literals;

// The numbers of the fields of `record` that hold the value of a record made with no
// arguments.
template <class Record>
std::vector<std::size_t> fields_at_default(const Record& record) {
  const Record fresh{};
  std::vector<std::size_t> same;
  [&]<std::size_t... field>(std::index_sequence<field...>) {
    ((boost::pfr::get<field>(record) == boost::pfr::get<field>(fresh) ? same.push_back(field)
                                                                      : void()),
     ...);
  }
  (std::make_index_sequence<boost::pfr::tuple_size_v<Record>>{});
  return same;
}

selvo::endpoint_config endpoint_unlike_any_default(std::string name) {
  return selvo::endpoint_config{
      .name = std::move(name),
      .protocol = selvo::protocol::udp,
      .bind = "127.0.0.1:7000",
      .connect = "peer.example:7001",
      .timeout_ms = 1234ms,
      .security = {.mode = selvo::security_mode::dtls,
                   .verify = selvo::verify_mode::none,
                   .peer_name = "peer.example",
                   .ca_file = "/ca.pem",
                   .certificate_chain_file = "/chain.pem",
                   .private_key_file = "/key.pem"},
      .http = {.max_body_size = 1},
      .udp = {.resend_interval_ms = 7ms, .max_in_flight = 4294967295, .session_timeout_ms = 9ms},
  };
}

// Every field away from its default, but for wifi.manager, whose one accepted value is the
// default; the largest values of the narrow fields, so that none is cut on the way.
config unlike_the_defaults() {
  return config{
      .corvex = {.logging = {.level = corvex::log_level::debug},
                 .errors = {.include_category = false,
                            .include_code = false,
                            .include_message = false,
                            .include_location = false}},
      .runtime = {.hardware = hardware_mode::real,
                  .exit_after_startup = true,
                  .assets_path = "assets",
                  .heartbeat_path = "/tmp/beat \"1\".json"},
      .database = {.path = "/db", .migrations_path = "/db/migrations"},
      .cloud = {.endpoint = endpoint_unlike_any_default("cloud"),
                .device_id_path = "/id",
                .pairing_token_path = "/token"},
      .portal = {.enabled = false,
                 .endpoint = endpoint_unlike_any_default("portal"),
                 .setup_ssid = "ssid \\ with a backslash",
                 .setup_passphrase = "p\xc3\xa4ss"},
      .wifi = {.manager = "networkmanager", .interface = "wlp2s0"},
      .cache = {.media_path = "/m", .rendered_path = "/r", .max_bytes = 18446744073709551615u},
      .display = {.orientation = orientation::landscape,
                  .layout = layout_mode::four_up,
                  .randomize = false,
                  .dither = false,
                  .gutter_pixels = 4294967295,
                  .margin_pixels = 1,
                  .sync_interval_minutes = 18446744073709551615u,
                  .frames_to_publish = 4294967295,
                  .photopainter_path = "/p"},
  };
}

TEST(ConfigToJson, TheRecordOfTheRoundTripLeavesNoFieldAtItsDefault) {
  const config c = unlike_the_defaults();
  const std::vector<std::size_t> none;
  EXPECT_EQ(fields_at_default(c), none);
  EXPECT_EQ(fields_at_default(c.corvex.logging), none);
  EXPECT_EQ(fields_at_default(c.corvex.errors), none);
  EXPECT_EQ(fields_at_default(c.runtime), none);
  EXPECT_EQ(fields_at_default(c.database), none);
  EXPECT_EQ(fields_at_default(c.cloud), none);
  EXPECT_EQ(fields_at_default(c.portal), none);
  EXPECT_EQ(fields_at_default(c.wifi), std::vector<std::size_t>{0}) << "only the manager";
  EXPECT_EQ(fields_at_default(c.cache), none);
  EXPECT_EQ(fields_at_default(c.display), none);
  for (const selvo::endpoint_config* endpoint : {&c.cloud.endpoint, &c.portal.endpoint}) {
    EXPECT_EQ(fields_at_default(*endpoint), none);
    // The handle, the last field, is never written and reads back empty.
    EXPECT_EQ(fields_at_default(endpoint->security), std::vector<std::size_t>{6});
    EXPECT_EQ(fields_at_default(endpoint->http), none);
    EXPECT_EQ(fields_at_default(endpoint->udp), none);
  }
  EXPECT_NE(c.cloud.endpoint, default_cloud_endpoint());
  EXPECT_NE(c.portal.endpoint, default_portal_endpoint());
  EXPECT_NE(c.portal.setup_passphrase, default_setup_passphrase());
}

TEST(ConfigToJson, ReadsBackAsTheSameRecord) {
  for (const config& written : {unlike_the_defaults(), config{}}) {
    const auto read = parse_config(boost::json::value(to_json(written)));
    ASSERT_TRUE(read.has_value()) << read.error().describe();
    test_support::expect_config(*read, written);
  }
}

// One key written per field: a field that the writer leaves out, or a key that it writes for
// no field, shows here.
TEST(ConfigToJson, WritesOneKeyPerFieldOfEveryRecord) {
  const config c;
  const boost::json::object endpoint = selvo::to_json(c.cloud.endpoint).as_object();
  struct row {
    const char* record;
    std::size_t fields;
    std::size_t keys;
  };
  const row rows[] = {
      {"config", boost::pfr::tuple_size_v<config>, to_json(c).size()},
      {"corvex::config", boost::pfr::tuple_size_v<corvex::config>,
       corvex::to_json(c.corvex).size()},
      {"corvex::logging_config", boost::pfr::tuple_size_v<corvex::logging_config>,
       corvex::to_json(c.corvex.logging).size()},
      {"corvex::error_config", boost::pfr::tuple_size_v<corvex::error_config>,
       corvex::to_json(c.corvex.errors).size()},
      {"runtime_config", boost::pfr::tuple_size_v<runtime_config>, to_json(c.runtime).size()},
      {"database_config", boost::pfr::tuple_size_v<database_config>, to_json(c.database).size()},
      {"cloud_config", boost::pfr::tuple_size_v<cloud_config>, to_json(c.cloud).size()},
      {"portal_config", boost::pfr::tuple_size_v<portal_config>, to_json(c.portal).size()},
      {"wifi_config", boost::pfr::tuple_size_v<wifi_config>, to_json(c.wifi).size()},
      {"cache_config", boost::pfr::tuple_size_v<cache_config>, to_json(c.cache).size()},
      {"display_config", boost::pfr::tuple_size_v<display_config>, to_json(c.display).size()},
      {"selvo::endpoint_config", boost::pfr::tuple_size_v<selvo::endpoint_config>, endpoint.size()},
      // The handle is the one field never written.
      {"selvo::security_config", boost::pfr::tuple_size_v<selvo::security_config> - 1,
       endpoint.at("security").as_object().size()},
      {"selvo::http_config", boost::pfr::tuple_size_v<selvo::http_config>,
       endpoint.at("http").as_object().size()},
      {"selvo::udp_reliability_config", boost::pfr::tuple_size_v<selvo::udp_reliability_config>,
       endpoint.at("udp").as_object().size()},
  };
  for (const row& r : rows) EXPECT_EQ(r.fields, r.keys) << r.record;
}

std::vector<std::string> keys_of(const boost::json::object& object) {
  std::vector<std::string> keys;
  for (const auto& member : object) keys.emplace_back(member.key());
  return keys;
}

// The sections in the order the configuration is read, "corvex" first, and each device
// section's keys in the order its reader reads them, as examples/vitrine-non-defaults.json
// lists them; the writers of the foundation's section and of the endpoints keep their own.
TEST(ConfigToJson, WritesSectionsAndKeysInTheExamplesOrder) {
  std::ifstream in(test_support::source_path("examples/vitrine-non-defaults.json"));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const boost::json::value example = test_support::json(text);
  ASSERT_TRUE(example.is_object());
  const boost::json::object written = to_json(config{});

  EXPECT_EQ(keys_of(written), keys_of(example.get_object())) << "the sections";
  for (const auto& section : example.get_object()) {
    if (section.key() == "corvex") continue;
    SCOPED_TRACE(section.key());
    const boost::json::value* in_written = written.if_contains(section.key());
    ASSERT_NE(in_written, nullptr);
    ASSERT_TRUE(section.value().is_object() && in_written->is_object());
    EXPECT_EQ(keys_of(in_written->get_object()), keys_of(section.value().get_object()));
  }
}

void collect_keys(const boost::json::object& object, std::set<std::string>& keys) {
  for (const auto& [key, value] : object) {
    keys.insert(std::string(key));
    if (const boost::json::object* inner = value.if_object()) collect_keys(*inner, keys);
  }
}

// Every key written, at any depth, stands in fuzz/vitrine.dict as a quoted JSON string.
TEST(ConfigToJson, FuzzDictionaryHoldsEveryWrittenKey) {
  const std::string path = test_support::source_path("fuzz/vitrine.dict");
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  std::set<std::string> tokens;
  for (std::string line; std::getline(in, line);) tokens.insert(line);
  std::set<std::string> keys;
  collect_keys(to_json(config{}), keys);
  for (const std::string& key : keys) {
    EXPECT_TRUE(tokens.contains("\"\\\"" + key + "\\\"\"")) << key << " is not in " << path;
  }
}

}  // namespace
}  // namespace vitrine
