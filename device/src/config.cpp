/*
 * Turns a parsed JSON configuration into the device's records and turns records back into JSON.
 * load_config takes a document from a config_source and hands it to parse_config, which passes the
 * sections one by one through read_section to their readers. Those readers share small field
 * readers, and one defaults_of per section supplies what the file leaves out. Refusals travel back
 * as results and stop the reading of later sections, while std::bad_alloc is caught at the public
 * functions. In the other direction to_json wraps the `written` overloads, whose keys have to
 * match the ones the readers look up.
 */
#include "vitrine/config.hpp"

#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/json/object.hpp>

#include "corvex/json_config.hpp"
#include "corvex/read_file.hpp"
#include "vitrine/build_settings.hpp"

namespace vitrine {

namespace {

// The bound for display fields that are read as 64-bit numbers and stored in 32 bits: 4294967295
// passes, 4294967296 is refused.
constexpr std::uint64_t largest_uint32 = std::numeric_limits<std::uint32_t>::max();

// Callers join the message just before the call, which may throw std::bad_alloc; parse_config and
// load_config catch it.
corvex::error invalid(std::string message) {
  return make_error(error_code::invalid_input, std::move(message));
}

// A section's defaults, made the first time one of its fields is absent: a section that sets
// every field builds none of them (its paths split, its endpoint made, only to be replaced).
template <class Record>
class defaults_of {
 public:
  // The field's default, moved out: each field is asked for once at most.
  template <class Field>
  Field take(Field Record::*field) {
    // The record made here stays for later calls, so a section with three absent keys still builds
    // its defaults once.
    if (!record_) record_.emplace();
    // Reads as (*record_).*field. A string or path is left moved-from, so asking for the same
    // field twice would give an unspecified text.
    return std::move(*record_.*field);
  }

 private:
  // Empty until a field is found absent; after that it may be partly moved-from, so it must not be
  // handed out as a whole record.
  std::optional<Record> record_;
};

// Field readers: an absent key takes the field's default. Their messages name the bare key;
// every error comes from `invalid`.

corvex::result<const boost::json::object*> require_object(const boost::json::value& member,
                                                          std::string_view name) {
  // The pointer leads into the caller's document and owns nothing: it is valid while that document
  // lives and stays unchanged.
  if (const boost::json::object* found = member.if_object()) return found;
  return corvex::fail<const boost::json::object*>(
      invalid(std::string(name) + " must be an object"));
}

// Null when the key is absent.
corvex::result<const boost::json::object*> optional_object(const boost::json::object& object,
                                                           std::string_view key) {
  // A key that is present with the value null is not absent: "runtime": null goes on to
  // require_object and fails with "runtime must be an object".
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return nullptr;
  return require_object(*member, key);
}

// The text of a present member, or key + " must be a string".
corvex::result<std::string_view> string_member(const boost::json::value& member,
                                               std::string_view key) {
  // The view refers to the document's own characters, so callers copy or convert it before the
  // document can go away.
  if (const boost::json::string* text = member.if_string()) return std::string_view(*text);
  return corvex::fail<std::string_view>(invalid(std::string(key) + " must be a string"));
}

// An empty text passes here. The sections that cannot accept one test for it themselves, with
// their own message.
template <class Record>
corvex::result<std::string> optional_string(const boost::json::object& object, std::string_view key,
                                            defaults_of<Record>& defaults,
                                            std::string Record::*field) {
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return defaults.take(field);
  auto text = string_member(*member, key);
  CORVEX_RETURN_IF_FAILED(text);
  return std::string(*text);
}

// The value the member's text names, none for a text that names none; read as a string, so
// that its errors are the string's.
template <class Record, class Enum>
corvex::result<std::optional<Enum>> optional_named(const boost::json::object& object,
                                                   std::string_view key,
                                                   defaults_of<Record>& defaults,
                                                   Enum Record::*field,
                                                   std::optional<Enum> (*named)(std::string_view)) {
  // The result has two layers: the outer one fails when the member is not a string, the inner
  // optional is empty when the text names nothing. "hardware": 1 gives "hardware must be a
  // string", whereas "hardware": "mock" succeeds with none and leaves the message to
  // parse_runtime.
  const boost::json::value* member = object.if_contains(key);
  // Wrapped as a present value, so a default cannot be mistaken for an unknown name.
  if (member == nullptr) return std::optional<Enum>(defaults.take(field));
  auto text = string_member(*member, key);
  CORVEX_RETURN_IF_FAILED(text);
  return named(*text);
}

template <class Record>
corvex::result<bool> optional_bool(const boost::json::object& object, std::string_view key,
                                   defaults_of<Record>& defaults, bool Record::*field) {
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return defaults.take(field);
  // Takes the JSON literals true and false; 0, 1 and "true" are of other kinds and are refused.
  if (const bool* flag = member->if_bool()) return *flag;
  return corvex::fail<bool>(invalid(std::string(key) + " must be a boolean"));
}

// The default is not held to the minimum.
template <class Record, class Number>
corvex::result<std::uint64_t> optional_uint64(const boost::json::object& object,
                                              std::string_view key, defaults_of<Record>& defaults,
                                              Number Record::*field, std::uint64_t minimum) {
  // The result is 64 bits wide even for a 32-bit field, so a caller that stores it in fewer bits
  // has to check the range first.
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return defaults.take(field);
  std::uint64_t number = 0;
  // Boost.JSON's parser stores an integer as signed when it fits and as unsigned only above that,
  // so both kinds are tried: 5 arrives as int64, 9223372036854775808 as uint64. A -1 fails the
  // sign test, and 5.0 is a double, so both end in the error below.
  if (const std::uint64_t* unsigned_number = member->if_uint64()) {
    number = *unsigned_number;
  } else if (const std::int64_t* signed_number = member->if_int64();
             signed_number != nullptr && *signed_number >= 0) {
    number = static_cast<std::uint64_t>(*signed_number);
  } else {
    return corvex::fail<std::uint64_t>(
        invalid(std::string(key) + " must be a non-negative integer"));
  }
  // With a minimum of 1 a 0 from the file is refused; with a minimum of 0 this test cannot fail.
  if (number < minimum) {
    return corvex::fail<std::uint64_t>(invalid(std::string(key) + " is below the minimum"));
  }
  return number;
}

// The default's text must not be empty either. A path from the file is split once, into the
// record's own path.
template <class Record>
corvex::result<std::filesystem::path> optional_path(const boost::json::object& object,
                                                    std::string_view key,
                                                    defaults_of<Record>& defaults,
                                                    std::filesystem::path Record::*field) {
  // Only emptiness is tested: the path is not looked up on disk, and a relative one is kept as
  // written.
  const boost::json::value* member = object.if_contains(key);
  std::filesystem::path path;
  if (member == nullptr) {
    path = defaults.take(field);
  } else {
    auto text = string_member(*member, key);
    CORVEX_RETURN_IF_FAILED(text);
    path = std::filesystem::path(*text);
  }
  // Both branches meet here, so "assets_path": "" and an empty default give the same message.
  if (path.empty()) {
    return corvex::fail<std::filesystem::path>(invalid(std::string(key) + " must not be empty"));
  }
  return path;
}

// An endpoint object replaces the default endpoint whole; what it leaves out takes the
// endpoint reader's defaults.
template <class Record>
corvex::result<selvo::endpoint_config> optional_endpoint(const boost::json::object& section,
                                                         defaults_of<Record>& defaults,
                                                         selvo::endpoint_config Record::*field) {
  // Nothing is merged: a cloud endpoint object that sets just a name keeps neither the address nor
  // the TLS settings of default_cloud_endpoint. The endpoint reader's own errors are returned
  // unchanged.
  const boost::json::value* member = section.if_contains("endpoint");
  if (member == nullptr) return defaults.take(field);
  return selvo::parse_endpoint_config(*member);
}

// What every section does first: an absent key gives the section's defaults, a value that is
// not an object fails with key + " must be an object". Otherwise `read_fields` reads the
// section's object.
template <class Record>
corvex::result<Record> read_section(
    const boost::json::object& root, std::string_view key,
    corvex::result<Record> (*read_fields)(const boost::json::object&)) {
  // Two questions are answered in turn: whether the member has the right kind, then whether it was
  // there at all, which a null pointer denies.
  auto section = optional_object(root, key);
  CORVEX_RETURN_IF_FAILED(section);
  // Gives the member initialisers of the record as they are. An empty object {} goes on to
  // `read_fields` instead, where the defaults pass through the section's checks too.
  if (*section == nullptr) return Record{};
  return read_fields(**section);
}

// Section readers: each takes the section's object and returns a whole new record, every field
// named so that none is built from its default only to be replaced, or the first error in the
// order of its keys.

corvex::result<runtime_config> parse_runtime(const boost::json::object& runtime) {
  // Shared by all the field readers of this section; it must outlive them, since they take the
  // defaults from it by reference.
  defaults_of<runtime_config> defaults;
  auto hardware =
      optional_named(runtime, "hardware", defaults, &runtime_config::hardware, hardware_named);
  CORVEX_RETURN_IF_FAILED(hardware);
  // The outer result is known to hold a value here; this looks at the inner optional, which is
  // empty when the text is neither "fake" nor "real".
  if (!*hardware) {
    return corvex::fail<runtime_config>(invalid("runtime.hardware must be fake or real"));
  }
  auto exit_after_startup =
      optional_bool(runtime, "exit_after_startup", defaults, &runtime_config::exit_after_startup);
  CORVEX_RETURN_IF_FAILED(exit_after_startup);
  auto assets_path = optional_path(runtime, "assets_path", defaults, &runtime_config::assets_path);
  CORVEX_RETURN_IF_FAILED(assets_path);
  auto heartbeat_path =
      optional_path(runtime, "heartbeat_path", defaults, &runtime_config::heartbeat_path);
  CORVEX_RETURN_IF_FAILED(heartbeat_path);

  // Designated initialisers must follow the order in which the record declares its fields, so a
  // field moved in the header has to move here as well.
  return runtime_config{
      .hardware = **hardware,
      .exit_after_startup = *exit_after_startup,
      .assets_path = std::move(*assets_path),
      .heartbeat_path = std::move(*heartbeat_path),
  };
}

// With both paths unacceptable the error names `path`, the first one read.
corvex::result<database_config> parse_database(const boost::json::object& database) {
  defaults_of<database_config> defaults;
  auto path = optional_path(database, "path", defaults, &database_config::path);
  CORVEX_RETURN_IF_FAILED(path);
  auto migrations_path =
      optional_path(database, "migrations_path", defaults, &database_config::migrations_path);
  CORVEX_RETURN_IF_FAILED(migrations_path);

  return database_config{
      .path = std::move(*path),
      .migrations_path = std::move(*migrations_path),
  };
}

// The endpoint is read before the paths, so a fault in it hides one in `device_id_path` or
// `pairing_token_path`.
corvex::result<cloud_config> parse_cloud(const boost::json::object& cloud) {
  defaults_of<cloud_config> defaults;
  auto endpoint = optional_endpoint(cloud, defaults, &cloud_config::endpoint);
  CORVEX_RETURN_IF_FAILED(endpoint);
  auto device_id_path =
      optional_path(cloud, "device_id_path", defaults, &cloud_config::device_id_path);
  CORVEX_RETURN_IF_FAILED(device_id_path);
  auto pairing_token_path =
      optional_path(cloud, "pairing_token_path", defaults, &cloud_config::pairing_token_path);
  CORVEX_RETURN_IF_FAILED(pairing_token_path);

  return cloud_config{
      .endpoint = std::move(*endpoint),
      .device_id_path = std::move(*device_id_path),
      .pairing_token_path = std::move(*pairing_token_path),
  };
}

// Kinds are settled before contents: an empty `setup_ssid` together with a number for
// `setup_passphrase` fails with "setup_passphrase must be a string".
corvex::result<portal_config> parse_portal(const boost::json::object& portal) {
  defaults_of<portal_config> defaults;
  auto enabled = optional_bool(portal, "enabled", defaults, &portal_config::enabled);
  CORVEX_RETURN_IF_FAILED(enabled);
  auto endpoint = optional_endpoint(portal, defaults, &portal_config::endpoint);
  CORVEX_RETURN_IF_FAILED(endpoint);
  auto setup_ssid = optional_string(portal, "setup_ssid", defaults, &portal_config::setup_ssid);
  CORVEX_RETURN_IF_FAILED(setup_ssid);
  auto setup_passphrase =
      optional_string(portal, "setup_passphrase", defaults, &portal_config::setup_passphrase);
  CORVEX_RETURN_IF_FAILED(setup_passphrase);
  // Checked whether or not the portal is enabled.
  if (setup_ssid->empty() || setup_passphrase->empty()) {
    // One message serves both texts, so it does not tell which of them was empty.
    return corvex::fail<portal_config>(invalid("portal setup ssid/passphrase must not be empty"));
  }

  return portal_config{
      .enabled = *enabled,
      .endpoint = std::move(*endpoint),
      .setup_ssid = std::move(*setup_ssid),
      .setup_passphrase = std::move(*setup_passphrase),
  };
}

// The manager is kept as text although one value is accepted; supporting another means changing
// the comparison below.
corvex::result<wifi_config> parse_wifi(const boost::json::object& wifi) {
  defaults_of<wifi_config> defaults;
  // Both kinds are checked before either text.
  auto manager = optional_string(wifi, "manager", defaults, &wifi_config::manager);
  CORVEX_RETURN_IF_FAILED(manager);
  auto interface = optional_string(wifi, "interface", defaults, &wifi_config::interface);
  CORVEX_RETURN_IF_FAILED(interface);
  // For "manager": "other" with "interface": 5 the error is "interface must be a string", because
  // this comparison waits until both members are read.
  if (*manager != "networkmanager") {
    return corvex::fail<wifi_config>(invalid("wifi.manager must be networkmanager"));
  }
  if (interface->empty()) {
    return corvex::fail<wifi_config>(invalid("wifi.interface must not be empty"));
  }

  return wifi_config{
      .manager = std::move(*manager),
      .interface = std::move(*interface),
  };
}

corvex::result<cache_config> parse_cache(const boost::json::object& cache) {
  defaults_of<cache_config> defaults;
  auto media_path = optional_path(cache, "media_path", defaults, &cache_config::media_path);
  CORVEX_RETURN_IF_FAILED(media_path);
  auto rendered_path =
      optional_path(cache, "rendered_path", defaults, &cache_config::rendered_path);
  CORVEX_RETURN_IF_FAILED(rendered_path);
  // The minimum of 1 refuses a cache of zero bytes. The field is 64 bits wide, so no upper bound
  // is needed.
  auto max_bytes = optional_uint64(cache, "max_bytes", defaults, &cache_config::max_bytes, 1);
  CORVEX_RETURN_IF_FAILED(max_bytes);

  return cache_config{
      .media_path = std::move(*media_path),
      .rendered_path = std::move(*rendered_path),
      .max_bytes = *max_bytes,
  };
}

// Unlike the other section readers, this one reads most of its fields before judging them and
// folds their failures into one general message.
corvex::result<display_config> parse_display(const boost::json::object& display) {
  defaults_of<display_config> defaults;
  // Only these two errors reach the caller as the readers made them.
  auto orientation = optional_named(display, "orientation", defaults, &display_config::orientation,
                                    orientation_named);
  CORVEX_RETURN_IF_FAILED(orientation);
  auto layout = optional_named(display, "layout", defaults, &display_config::layout, layout_named);
  CORVEX_RETURN_IF_FAILED(layout);

  // From here on failures are held back rather than returned, so none of these results may be
  // dereferenced before the joint test below.
  const auto randomize = optional_bool(display, "randomize", defaults, &display_config::randomize);
  const auto dither = optional_bool(display, "dither", defaults, &display_config::dither);
  // Kept at 64 bits until the range test below, so that a value too large for the field is still
  // visible there.
  const auto gutter =
      optional_uint64(display, "gutter_pixels", defaults, &display_config::gutter_pixels, 0);
  const auto margin =
      optional_uint64(display, "margin_pixels", defaults, &display_config::margin_pixels, 0);
  const auto sync_interval = optional_uint64(display, "sync_interval_minutes", defaults,
                                             &display_config::sync_interval_minutes, 1);
  const auto frames = optional_uint64(display, "frames_to_publish", defaults,
                                      &display_config::frames_to_publish, 1);
  // Not const like its neighbours, because the path is moved into the record at the end.
  auto photopainter_path =
      optional_path(display, "photopainter_path", defaults, &display_config::photopainter_path);
  // Also catches names that mean nothing: "orientation": "sideways" ends here with the general
  // message, while "orientation": 3 has already returned "orientation must be a string".
  if (!*orientation || !*layout || !randomize || !dither || !gutter || !margin || !sync_interval ||
      !frames || !photopainter_path) {
    return corvex::fail<display_config>(invalid("display configuration is invalid"));
  }
  // Has to follow the joint test, which proves that these results hold values, and precede the
  // casts: 4294967296 would otherwise be stored as 0. The sync interval is left out because its
  // field has 64 bits.
  if (*gutter > largest_uint32 || *margin > largest_uint32 || *frames > largest_uint32) {
    return corvex::fail<display_config>(invalid("display integer field is too large"));
  }

  // The casts lose nothing, since the three values were just held to 32 bits.
  return display_config{
      .orientation = **orientation,
      .layout = **layout,
      .randomize = *randomize,
      .dither = *dither,
      .gutter_pixels = static_cast<std::uint32_t>(*gutter),
      .margin_pixels = static_cast<std::uint32_t>(*margin),
      .sync_interval_minutes = *sync_interval,
      .frames_to_publish = static_cast<std::uint32_t>(*frames),
      .photopainter_path = std::move(*photopainter_path),
  };
}

}  // namespace

// Runs each time a cloud_config is made without an endpoint of its own. The address to connect to
// and the name to verify come from two separate build settings, so a change to one has to be
// matched in the other.
selvo::endpoint_config default_cloud_endpoint() {
  return selvo::endpoint_config{
      .name = "product-vitrine-api",
      .protocol = selvo::protocol::http,
      .connect = std::string(build_settings::cloud_api_address),
      .security = {.mode = selvo::security_mode::tls,
                   .verify = selvo::verify_mode::peer,
                   .peer_name = std::string(build_settings::cloud_api_host)},
  };
}

selvo::endpoint_config default_portal_endpoint() {
  return selvo::endpoint_config{
      .name = "setup-portal", .protocol = selvo::protocol::http, .bind = "0.0.0.0:8080"};
}

// Reaches a record through the initialiser in portal_config, when the section or its key is
// absent. An empty text in the file is not replaced by it but refused in parse_portal.
std::string default_setup_passphrase() {
  return std::string(build_settings::default_setup_passphrase);
}

corvex::result<config> parse_config(const boost::json::value& document) try {
  // The name "config" serves only the message: a document whose root is an array fails with
  // "config must be an object".
  auto root = require_object(document, "config");
  CORVEX_RETURN_IF_FAILED(root);
  const boost::json::object& sections = **root;

  // The foundation's section is read first, so its errors come before every device section's.
  corvex::result<corvex::config> foundation;
  // Without this key `foundation` keeps its default-constructed state, a successful result with a
  // default corvex::config, which is why it can be dereferenced at the end.
  if (const boost::json::value* member = sections.if_contains("corvex")) {
    foundation = corvex::parse_config(*member);
    CORVEX_RETURN_IF_FAILED(foundation);
  }
  // The order is fixed here and does not depend on the file: a bad "runtime" is reported before a
  // bad "display" even when "display" comes first in the text. Keys that no reader asks for pass
  // unnoticed.
  auto runtime = read_section(sections, "runtime", parse_runtime);
  CORVEX_RETURN_IF_FAILED(runtime);
  auto database = read_section(sections, "database", parse_database);
  CORVEX_RETURN_IF_FAILED(database);
  auto cloud = read_section(sections, "cloud", parse_cloud);
  CORVEX_RETURN_IF_FAILED(cloud);
  auto portal = read_section(sections, "portal", parse_portal);
  CORVEX_RETURN_IF_FAILED(portal);
  auto wifi = read_section(sections, "wifi", parse_wifi);
  CORVEX_RETURN_IF_FAILED(wifi);
  auto cache = read_section(sections, "cache", parse_cache);
  CORVEX_RETURN_IF_FAILED(cache);
  auto display = read_section(sections, "display", parse_display);
  CORVEX_RETURN_IF_FAILED(display);

  // Reached only after every section has succeeded, so a caller gets a complete configuration or
  // an error, not a partly filled record.
  return config{
      .corvex = *foundation,
      .runtime = std::move(*runtime),
      .database = std::move(*database),
      .cloud = std::move(*cloud),
      .portal = std::move(*portal),
      .wifi = std::move(*wifi),
      .cache = std::move(*cache),
      .display = std::move(*display),
  };
} catch (const std::bad_alloc&) {
  // By the time this handler runs, unwinding has destroyed the sections read so far, so their
  // memory is already released.
  return corvex::fail<config>(out_of_memory());
}

// Memory can also run out making the error itself, whose message holds the path.
corvex::result<config> load_config(const std::string& path, config_source& source) try {
  // Tested before the source is touched, which keeps the promise in config_source that `read` gets
  // a path that is not empty.
  if (path.empty()) return corvex::fail<config>(invalid("config path must not be empty"));
  // A read that fails after the open counts as a failed open: a short text is never parsed.
  const auto& document = source.read(path);
  // Gathers both ways of failing, the read itself and a reader that ran out of memory, so that one
  // switch makes the messages.
  corvex::file_error failure;
  if (document) {
    // Whichever reader runs out of memory copying from the document, the file is too large.
    auto configuration = parse_config(document->view());
    // A success or an ordinary refusal leaves here unchanged. Only an out-of-memory error falls
    // through, to be replaced by one that names the file.
    if (configuration || !corvex::is_out_of_memory(configuration.error())) return configuration;
    failure.failure = corvex::file_failure::too_large;
  } else {
    failure = document.error();
  }
  // The first two kinds return code 2 with the path in the message; text that is not JSON leaves
  // the switch for the code 1 error after it.
  switch (failure.failure) {
    case corvex::file_failure::cannot_open:
      return corvex::fail<config>(
          make_error(error_code::open_failed, "config file could not be opened: " + path));
    case corvex::file_failure::too_large:
      return corvex::fail<config>(
          make_error(error_code::open_failed, "config file is too large to load: " + path));
    case corvex::file_failure::invalid_json:
      break;
  }
  // Carries the parser's reason but not the path, for example "config JSON parse failed: "
  // followed by the text of a syntax error.
  return corvex::fail<config>(
      invalid("config JSON parse failed: " + failure.parse_error.message()));
} catch (const std::bad_alloc&) {
  return corvex::fail<config>(out_of_memory());
}

namespace {

// The libraries' writers say that memory ran out with a null value or an empty object.
boost::json::value whole(boost::json::value written) {
  // Throwing makes this look like any other failed allocation, so the whole document is given up
  // instead of being written with a null in place of a section.
  if (written.is_null()) throw std::bad_alloc();
  return written;
}

// Fit only for writers that always give at least one key; a valid empty object would be taken for
// exhausted memory.
boost::json::object whole(boost::json::object written) {
  if (written.empty()) throw std::bad_alloc();
  return written;
}

// The writers proper; memory that runs out throws here.
boost::json::object written(const runtime_config& runtime) {
  // The keys must be spelled as in parse_runtime, or the record would not read back and
  // ignored_keys would see a mismatch. Paths go through native() because that is the plain text,
  // with no quotes added.
  return {
      {"hardware", to_string(runtime.hardware)},
      {"exit_after_startup", runtime.exit_after_startup},
      {"assets_path", runtime.assets_path.native()},
      {"heartbeat_path", runtime.heartbeat_path.native()},
  };
}

// `path` and `migrations_path` are written even when they equal the defaults, so the output does
// not depend on what a later default says.
boost::json::object written(const database_config& database) {
  return {
      {"path", database.path.native()},
      {"migrations_path", database.migrations_path.native()},
  };
}

// The nested endpoint is checked by `whole` before it is placed, since the endpoint's writer
// reports a failure by its return value and not by throwing.
boost::json::object written(const cloud_config& cloud) {
  return {
      {"endpoint", whole(selvo::to_json(cloud.endpoint))},
      {"device_id_path", cloud.device_id_path.native()},
      {"pairing_token_path", cloud.pairing_token_path.native()},
  };
}

// The passphrase is written in clear, because the record has to read back unchanged; a caller that
// prints this object has to hide it first.
boost::json::object written(const portal_config& portal) {
  return {
      {"enabled", portal.enabled},
      {"endpoint", whole(selvo::to_json(portal.endpoint))},
      {"setup_ssid", portal.setup_ssid},
      {"setup_passphrase", portal.setup_passphrase},
  };
}

boost::json::object written(const wifi_config& wifi) {
  return {
      {"manager", wifi.manager},
      {"interface", wifi.interface},
  };
}

// `max_bytes` is stored as an unsigned JSON number whatever its size, which optional_uint64
// accepts just like the signed kind from parsed text.
boost::json::object written(const cache_config& cache) {
  return {
      {"media_path", cache.media_path.native()},
      {"rendered_path", cache.rendered_path.native()},
      {"max_bytes", cache.max_bytes},
  };
}

// The 32-bit counts are widened so that every number here has the same unsigned 64-bit kind; the
// braces would reject a narrowing conversion at compile time.
boost::json::object written(const display_config& display) {
  return {
      {"orientation", to_string(display.orientation)},
      {"layout", to_string(display.layout)},
      {"randomize", display.randomize},
      {"dither", display.dither},
      {"gutter_pixels", std::uint64_t{display.gutter_pixels}},
      {"margin_pixels", std::uint64_t{display.margin_pixels}},
      {"sync_interval_minutes", display.sync_interval_minutes},
      {"frames_to_publish", std::uint64_t{display.frames_to_publish}},
      {"photopainter_path", display.photopainter_path.native()},
  };
}

// Calls the throwing `written` overloads and not to_json: to_json would turn a failed section into
// an empty object, which would then sit unnoticed in the result.
boost::json::object written(const config& configuration) {
  return {
      {"corvex", whole(corvex::to_json(configuration.corvex))},
      {"runtime", written(configuration.runtime)},
      {"database", written(configuration.database)},
      {"cloud", written(configuration.cloud)},
      {"portal", written(configuration.portal)},
      {"wifi", written(configuration.wifi)},
      {"cache", written(configuration.cache)},
      {"display", written(configuration.display)},
  };
}

}  // namespace

// The work is passed as a lambda so that it runs inside written_or_empty, which turns exhausted
// memory into an empty object; an object built beforehand would throw outside it. The overloads
// below work the same way.
boost::json::object to_json(const runtime_config& runtime) {
  return corvex::json_config::written_or_empty([&] { return written(runtime); });
}

boost::json::object to_json(const database_config& database) {
  return corvex::json_config::written_or_empty([&] { return written(database); });
}

boost::json::object to_json(const cloud_config& cloud) {
  return corvex::json_config::written_or_empty([&] { return written(cloud); });
}

boost::json::object to_json(const portal_config& portal) {
  return corvex::json_config::written_or_empty([&] { return written(portal); });
}

boost::json::object to_json(const wifi_config& wifi) {
  return corvex::json_config::written_or_empty([&] { return written(wifi); });
}

boost::json::object to_json(const cache_config& cache) {
  return corvex::json_config::written_or_empty([&] { return written(cache); });
}

boost::json::object to_json(const display_config& display) {
  return corvex::json_config::written_or_empty([&] { return written(display); });
}

// One failed section empties the whole result, since the exception passes through the outer
// `written` before it is caught.
boost::json::object to_json(const config& configuration) {
  return corvex::json_config::written_or_empty([&] { return written(configuration); });
}

// The reference leads into this source, so it is valid as long as the source lives. A second call
// replaces the document, and references into the first one's contents must not be used after that.
config_source::document_result& file_config_source::read(const std::string& path) {
  return document_.emplace(corvex::read_json_file(path));
}

// The source and its document end with this call; the device records can outlive them because
// their strings and paths are copies of the document's text. A caller that needs the document
// afterwards uses the other overload with a source of its own.
corvex::result<config> load_config(const std::string& path) {
  file_config_source source;
  return load_config(path, source);
}

}  // namespace vitrine
