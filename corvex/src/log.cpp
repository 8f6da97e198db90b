#include "corvex/log.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <mutex>
#include <new>
#include <span>
#include <utility>

#include "level_names.hpp"

namespace corvex {

void detail::logger_mutex::lock() noexcept {
  static_cast<void>(::pthread_mutex_lock(&native_));
}

void detail::logger_mutex::unlock() noexcept {
  static_cast<void>(::pthread_mutex_unlock(&native_));
}

namespace {

// Lines from every logger and thread pass through this one lock, so they never interleave.
constinit detail::logger_mutex
    stderr_mutex;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Writes every part, resuming after a short write or a signal; false at any other failure,
// with errno set.
bool write_parts(int fd, std::span<::iovec> parts) {
  for (;;) {
    while (!parts.empty() && parts.front().iov_len == 0) parts = parts.subspan(1);
    if (parts.empty()) return true;
    const ::ssize_t written = ::writev(fd, parts.data(), static_cast<int>(parts.size()));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // Nothing written of a piece that is not empty is no progress: it would repeat forever.
      if (written == 0) errno = EIO;
      return false;
    }
    auto left = static_cast<std::size_t>(written);
    while (!parts.empty() && left >= parts.front().iov_len) {
      left -= parts.front().iov_len;
      parts = parts.subspan(1);
    }
    if (!parts.empty()) {
      const std::span<char> rest =
          std::span(static_cast<char*>(parts.front().iov_base), parts.front().iov_len)
              .subspan(left);
      parts.front() = {.iov_base = rest.data(), .iov_len = rest.size()};
    }
  }
}

}  // namespace

std::string_view to_string(log_level level) noexcept {
  return level_names.name_of(level).value_or("unknown");
}

bool write_all(int fd, std::span<const std::string_view> pieces) noexcept {
  constexpr std::size_t batch = 16;  // far below any system's limit of one gathered write
  std::array<::iovec, batch> parts{};
  while (!pieces.empty()) {
    const std::size_t count = std::min(pieces.size(), batch);
    for (std::size_t index = 0; index < count; ++index) {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): writev only reads the bytes.
      parts.at(index) = {.iov_base = const_cast<char*>(pieces[index].data()),
                         .iov_len = pieces[index].size()};
    }
    if (!write_parts(fd, std::span(parts).first(count))) return false;
    pieces = pieces.subspan(count);
  }
  return true;
}

// The line goes out in one gathered write of its pieces, the message among them as it is: a
// message of many megabytes is never copied, and writing needs no memory.
void stderr_sink(const log_record& record) {
  std::array<char, 16> digits{};
  const std::to_chars_result end =
      std::to_chars(digits.data(), digits.data() + digits.size(), record.location.line);
  const std::array<std::string_view, 9> pieces{
      "[",  to_string(record.level), "] ", record.message,
      " (", record.location.file,    ":",  std::string_view(digits.data(), end.ptr),
      ")\n"};
  std::lock_guard lock(stderr_mutex);
  // Should standard error fail, no one is left to tell.
  static_cast<void>(write_all(STDERR_FILENO, pieces));
}

void logger::set_level(log_level level) {
  level_.store(level);
}

log_level logger::level() const {
  return level_.load();
}

// A level that filters the record out is known without the lock.
bool logger::enabled(log_level level) const {
  const log_level current = level_.load();
  if (current == log_level::off || level < current) return false;
  std::lock_guard lock(state_mutex_);
  return !sink_ || static_cast<bool>(*sink_);
}

void logger::set_sink(log_sink sink) {
  std::optional<log_sink> previous;
  {
    std::lock_guard lock(state_mutex_);
    previous = std::exchange(sink_, std::move(sink));
  }
  // The previous sink is destroyed here, outside the lock.
}

// log() hands over the record it builds, so taking it by value costs nothing. A record that
// memory cannot deliver (the sink's copy, or the sink itself, runs out) is dropped.
void logger::write(log_record record) const try {  // NOLINT(performance-unnecessary-value-param)
  const log_level current = level_.load();
  if (record.level < current || current == log_level::off) return;
  std::optional<log_sink> sink;
  {
    std::lock_guard lock(state_mutex_);
    if (sink_ && !*sink_) return;
    sink = sink_;
  }
  deliver(sink, record);
} catch (const std::bad_alloc&) {
}

void logger::deliver(const std::optional<log_sink>& sink, const log_record& record) const {
  std::lock_guard lock(write_mutex_);
  if (sink) {
    // write returns before it copies an empty sink, so the call's check for one is dead code.
    if (!*sink) __builtin_unreachable();
    (*sink)(record);
  } else {
    stderr_sink(record);
  }
}

// A record filtered out is not built: the clock is read only for a record that is delivered.
void logger::log(log_level level, std::string message, source_location location) const {
  if (!enabled(level)) return;
  write(log_record{
      .level = level,
      .message = std::move(message),
      .location = location,
      .time =
          std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()),
      .thread = std::this_thread::get_id(),
  });
}

namespace {

// Constant-initialised, so that taking it needs no guard of a first use.
constinit logger default_instance;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

logger& default_logger() {
  return default_instance;
}

void set_default_log_level(log_level level) {
  default_logger().set_level(level);
}

bool is_log_enabled(log_level level) {
  return default_logger().enabled(level);
}

void log(log_level level, std::string message, source_location location) {
  default_logger().log(level, std::move(message), location);
}

void log_trace(std::string message, source_location location) {
  // The caller's location is handed on, so that the record names the place that logged and not
  // this function. The functions below do the same.
  log(log_level::trace, std::move(message), location);
}

void log_debug(std::string message, source_location location) {
  log(log_level::debug, std::move(message), location);
}

void log_info(std::string message, source_location location) {
  log(log_level::info, std::move(message), location);
}

void log_warn(std::string message, source_location location) {
  log(log_level::warn, std::move(message), location);
}

void log_error(std::string message, source_location location) {
  log(log_level::error, std::move(message), location);
}

void log_critical(std::string message, source_location location) {
  log(log_level::critical, std::move(message), location);
}

}  // namespace corvex
