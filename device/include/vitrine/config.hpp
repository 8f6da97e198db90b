#pragma once

// The device configuration: one record per top-level key of the configuration file, every
// field with its default, and the functions that read the file into it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "corvex/config.hpp"
#include "corvex/error.hpp"
#include "corvex/read_file.hpp"
#include "selvo/endpoint_config.hpp"
#include "vitrine/device.hpp"

namespace vitrine {

// The cloud endpoint as shipped: "product-vitrine-api", http, connect to the cloud API host
// (a build setting) on port 443, tls with peer verification of that host name.
[[nodiscard]] selvo::endpoint_config default_cloud_endpoint();
// The set-up portal endpoint as shipped: "setup-portal", http, bound to "0.0.0.0:8080".
[[nodiscard]] selvo::endpoint_config default_portal_endpoint();
// The set-up passphrase a configuration gets when it sets none (a build setting).
[[nodiscard]] std::string default_setup_passphrase();

struct runtime_config {
  hardware_mode hardware = hardware_mode::fake;
  bool exit_after_startup = false;  // no start-up line when set
  std::filesystem::path assets_path = "/usr/share/product-vitrine";
  std::filesystem::path heartbeat_path = "/run/product-vitrine/heartbeat.json";

  friend bool operator==(const runtime_config&, const runtime_config&) = default;
};

struct database_config {
  std::filesystem::path path = "/var/lib/product-vitrine/vitrine.db";
  std::filesystem::path migrations_path = "/usr/share/product-vitrine/migrations";

  friend bool operator==(const database_config&, const database_config&) = default;
};

struct cloud_config {
  selvo::endpoint_config endpoint = default_cloud_endpoint();
  std::filesystem::path device_id_path = "/var/lib/product-vitrine/device-id";
  std::filesystem::path pairing_token_path = "/var/lib/product-vitrine/pairing-token";

  friend bool operator==(const cloud_config&, const cloud_config&) = default;
};

struct portal_config {
  bool enabled = true;
  selvo::endpoint_config endpoint = default_portal_endpoint();
  std::string setup_ssid = "Ostra Vitrine Setup";
  std::string setup_passphrase = default_setup_passphrase();

  friend bool operator==(const portal_config&, const portal_config&) = default;
};

struct wifi_config {
  std::string manager = "networkmanager";
  std::string interface = "wlan0";

  friend bool operator==(const wifi_config&, const wifi_config&) = default;
};

struct cache_config {
  std::filesystem::path media_path = "/var/lib/product-vitrine/media";
  std::filesystem::path rendered_path = "/var/lib/product-vitrine/rendered";
  std::uint64_t max_bytes = 2147483648;  // 2 GiB

  friend bool operator==(const cache_config&, const cache_config&) = default;
};

struct display_config {
  vitrine::orientation orientation = vitrine::orientation::portrait;
  layout_mode layout = layout_mode::one_up;
  bool randomize = true;
  bool dither = true;
  std::uint32_t gutter_pixels = 12;
  std::uint32_t margin_pixels = 0;
  std::uint64_t sync_interval_minutes = 60;
  std::uint32_t frames_to_publish = 48;
  std::filesystem::path photopainter_path = "/mnt/photopainter";

  friend bool operator==(const display_config&, const display_config&) = default;
};

// The whole configuration; a record made with no arguments holds every default.
struct config {
  corvex::config corvex;  // applied to the process by the entry point
  runtime_config runtime;
  database_config database;
  cloud_config cloud;
  portal_config portal;
  wifi_config wifi;
  cache_config cache;
  display_config display;

  friend bool operator==(const config&, const config&) = default;
};

// The configuration read from a parsed document: the root must be an object, "corvex" goes
// to the foundation's reader, then the device sections in the order runtime, database,
// cloud, portal, wifi, cache, display. The first failure is returned unchanged; errors made
// here have category "product-vitrine" and code 1. Memory that runs out fails with "out of
// memory", code 2, in the category of the reader that ran out ("corvex.config", "selvo" or
// "product-vitrine"); making it needs no memory.
[[nodiscard]] corvex::result<config> parse_config(const boost::json::value& document);

// Where load_config takes the parsed file from. What it read stays with the source, so that a
// caller can look at the document, or at the text, once loading is over.
class config_source {
 public:
  using document_result = std::expected<corvex::json_document, corvex::file_error>;

  config_source() = default;
  config_source(const config_source&) = delete;
  config_source& operator=(const config_source&) = delete;
  config_source(config_source&&) = delete;
  config_source& operator=(config_source&&) = delete;
  virtual ~config_source() = default;

  // The file at `path` read whole and parsed with Boost.JSON's default options, failing as
  // corvex::read_json_file does; called once, with a path that is not empty.
  [[nodiscard]] virtual document_result& read(const std::string& path) = 0;
};

// The source of the program: corvex::read_json_file.
class file_config_source final : public config_source {
 public:
  [[nodiscard]] document_result& read(const std::string& path) override;

 private:
  std::optional<document_result> document_;
};

// The configuration read from the file at `path`. An empty path fails with code 1, a file
// that cannot be opened or read ("config file could not be opened: " and the path) or held in
// memory, while it is read and parsed or while the readers copy from it ("config file is too
// large to load: " and the path) with code 2, text that is not
// JSON with code 1; then as parse_config. Should memory run out making the error itself, whose
// message holds the path, it fails with "out of memory", code 2.
[[nodiscard]] corvex::result<config> load_config(const std::string& path);
// The same, the file read by `source`.
[[nodiscard]] corvex::result<config> load_config(const std::string& path, config_source& source);

// The JSON objects that the readers above accept, every key of the record written in the
// order they read it (the set-up passphrase included), so that parse_config gives the record
// back. Paths are written as their text, enumerations as their names. An empty object, which no
// record renders as, when memory runs out.
[[nodiscard]] boost::json::object to_json(const runtime_config& runtime);
[[nodiscard]] boost::json::object to_json(const database_config& database);
[[nodiscard]] boost::json::object to_json(const cloud_config& cloud);
[[nodiscard]] boost::json::object to_json(const portal_config& portal);
[[nodiscard]] boost::json::object to_json(const wifi_config& wifi);
[[nodiscard]] boost::json::object to_json(const cache_config& cache);
[[nodiscard]] boost::json::object to_json(const display_config& display);
// Every section, "corvex" first, as the sections' own writers give them.
[[nodiscard]] boost::json::object to_json(const config& configuration);

}  // namespace vitrine
