#pragma once

// The texts of the log levels, shared by the log line, the configuration reader and its
// writer.

#include "corvex/json_config.hpp"
#include "corvex/log.hpp"

namespace corvex {

inline constexpr json_config::enum_table<log_level, 7> level_names{{{
    {.name = "trace", .value = log_level::trace},
    {.name = "debug", .value = log_level::debug},
    {.name = "info", .value = log_level::info},
    {.name = "warn", .value = log_level::warn},
    {.name = "error", .value = log_level::error},
    {.name = "critical", .value = log_level::critical},
    {.name = "off", .value = log_level::off},
}}};

}  // namespace corvex
