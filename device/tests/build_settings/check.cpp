// Compiles only when the settings arrived byte for byte.

#include "vitrine/build_settings.hpp"

namespace settings = vitrine::build_settings;

static_assert(settings::cloud_api_host == "a;b#c\"d\\e$f");
static_assert(settings::default_setup_passphrase == "a;b#c\"d\\e$f");
