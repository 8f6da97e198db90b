#pragma once

// Reading a configuration file whole, once.

#include <optional>
#include <string>

namespace corvex {

// The whole content of the file at `path`, byte for byte. Nothing when the file cannot be
// opened, when the path holds a NUL byte, or when a read fails after the open: a short text
// is never handed on as if it were the file. The file is closed on every path.
[[nodiscard]] std::optional<std::string> read_file(const std::string& path);

}  // namespace corvex
