#pragma once

// A small levelled logger with a replaceable sink, and the process-wide default logger
// whose sink writes one line per record to standard error.

#include "corvex/requirements.hpp"
#if CORVEX_HAS_STD_EXPECTED

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "corvex/error.hpp"

namespace corvex {

// Severity of a record; as a logger's level, `off` silences it.
enum class log_level : std::int32_t {
  trace = 0,
  debug = 1,
  info = 2,
  warn = 3,
  error = 4,
  critical = 5,
  off = 6,
};

// The level's name; "unknown" for a number outside 0 to 6.
[[nodiscard]] std::string_view to_string(log_level level) noexcept;

// One event as a sink receives it.
struct log_record {
  log_level level = log_level::info;
  std::string message;
  source_location location;
  std::chrono::sys_time<std::chrono::nanoseconds> time;
  std::thread::id thread;
};

// Receives the records that pass a logger's filter; may be empty.
using log_sink = std::function<void(const log_record&)>;

// Writes every piece to the file descriptor `fd`, in order, in gathered writes, resuming after
// a short write or a signal; needs no memory. True when every byte is written; false at the
// first other failure, with errno saying why (the bytes before it may have been written).
[[nodiscard]] bool write_all(int fd, std::span<const std::string_view> pieces) noexcept;

// Writes "[level] message (file:line)" and a newline to standard error, one whole line at a
// time under a lock of its own. The line is written from its pieces, the message as it is,
// with no copy of it: writing needs no memory, so it cannot run out of it.
void stderr_sink(const log_record& record);

namespace detail {

// The logger's mutex: a default POSIX mutex, whose lock and unlock cannot fail, so neither can
// throw. std::mutex would report a failure of its lock as std::system_error out of a logger
// that promises never to throw. Constant-initialised, as std::mutex is.
class logger_mutex {
 public:
  constexpr logger_mutex() noexcept = default;
  logger_mutex(const logger_mutex&) = delete;
  logger_mutex& operator=(const logger_mutex&) = delete;
  ~logger_mutex() = default;

  void lock() noexcept;
  void unlock() noexcept;

 private:
  ::pthread_mutex_t native_ = PTHREAD_MUTEX_INITIALIZER;
};

}  // namespace detail

// Drops records below its level and hands the others, one at a time, to its sink.
class logger {
 public:
  // Level info, standard-error sink. Constant: a logger at namespace scope is ready before any
  // code runs.
  constexpr logger() = default;
  logger(const logger&) = delete;
  logger& operator=(const logger&) = delete;
  ~logger() = default;

  // Sets, or reads, the level below which records are dropped.
  void set_level(log_level level);
  [[nodiscard]] log_level level() const;
  // True when the level is not off, `level` is at or above it and there is a sink.
  [[nodiscard]] bool enabled(log_level level) const;
  // Replaces the sink; an empty one silences the logger.
  void set_sink(log_sink sink);

  // Delivers the record unless it is filtered out. Never throws: a record that memory cannot
  // deliver (copying the sink, or in the sink itself) is dropped.
  void write(log_record record) const;
  // Unless the record would be filtered out, builds it (time and thread included) and writes
  // it; as `write`, never throws (the message string is the caller's, made before the call).
  void log(log_level level, std::string message,
           source_location location = source_location::current()) const;

 private:
  // The standard-error sink, or the one set in its place.
  void deliver(const std::optional<log_sink>& sink, const log_record& record) const;

  mutable detail::logger_mutex state_mutex_;  // guards sink_
  mutable detail::logger_mutex write_mutex_;  // held while the sink runs
  std::atomic<log_level> level_{log_level::info};
  std::optional<log_sink> sink_;  // none set: the standard-error sink
};

// The process-wide logger, with level info and the standard-error sink before any code runs.
[[nodiscard]] logger& default_logger();
// The default logger's set_level.
void set_default_log_level(log_level level);
// Whether the default logger would deliver a record of `level`.
[[nodiscard]] bool is_log_enabled(log_level level);

// Log through the default logger, at the given or the named level; as logger::log, never
// throw (a record that memory cannot deliver is dropped).
void log(log_level level, std::string message,
         source_location location = source_location::current());
void log_trace(std::string message, source_location location = source_location::current());
void log_debug(std::string message, source_location location = source_location::current());
void log_info(std::string message, source_location location = source_location::current());
void log_warn(std::string message, source_location location = source_location::current());
void log_error(std::string message, source_location location = source_location::current());
void log_critical(std::string message, source_location location = source_location::current());

}  // namespace corvex

#endif  // CORVEX_HAS_STD_EXPECTED
