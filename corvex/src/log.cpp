/*
 * Filters log messages by level and passes those that remain to a replaceable sink, which at first
 * is standard error. The free functions forward to one default logger; log() builds a record and
 * write() decides whether it goes out. Each logger guards its level and sink with one lock and its
 * calls to the sink with another, so settings can change while a record is being written.
 */
#include "corvex/log.hpp"

#include <cstdio>
#include <utility>

#include "level_names.hpp"

namespace corvex {

namespace {

// Lines from every logger and thread pass through this one lock, so they never interleave.
constinit std::mutex stderr_mutex;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

std::string_view to_string(log_level level) noexcept {
  return level_names.name_of(level).value_or("unknown");
}

// Writes one line such as "[debug] text (file.cpp:12)". The record's time and thread are left out.
void stderr_sink(const log_record& record) {
  std::string line;
  // The 64 is room for all that surrounds the message; a longer path only makes the string grow.
  line.reserve(record.message.size() + 64);
  line += '[';
  line += to_string(record.level);
  line += "] ";
  line += record.message;
  line += " (";
  line += record.location.file;
  line += ':';
  line += std::to_string(record.location.line);
  line += ")\n";

  // Taken after the line is built, so that threads wait for the output alone and not for the
  // formatting.
  std::lock_guard lock(stderr_mutex);
  // NOLINTBEGIN(cert-err33-c): should standard error fail, no one is left to tell.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // NOLINTEND(cert-err33-c)
}

logger::logger() : sink_(stderr_sink) {}

void logger::set_level(log_level level) {
  std::lock_guard lock(state_mutex_);
  level_ = level;
}

log_level logger::level() const {
  std::lock_guard lock(state_mutex_);
  return level_;
}

bool logger::enabled(log_level level) const {
  std::lock_guard lock(state_mutex_);
  // The test for off is needed because a record of level off would otherwise pass the comparison.
  // The answer may be outdated at once, so write() decides again for itself.
  return level_ != log_level::off && level >= level_ && static_cast<bool>(sink_);
}

void logger::set_sink(log_sink sink) {
  // Declared outside the block so that it outlives the lock: a sink whose destructor calls this
  // logger does not meet a held lock.
  log_sink previous;
  {
    std::lock_guard lock(state_mutex_);
    previous = std::exchange(sink_, std::move(sink));
  }
  // The previous sink is destroyed here, outside the lock.
}

// log() hands over the record it builds, so taking it by value costs nothing.
void logger::write(log_record record) const {  // NOLINT(performance-unnecessary-value-param)
  log_sink sink;
  {
    std::lock_guard lock(state_mutex_);
    if (record.level < level_ || level_ == log_level::off || !sink_) return;
    // The copy keeps the sink alive if set_sink replaces it meanwhile, and lets the sink run
    // without the state lock, so it may read or change the level.
    sink = sink_;
  }
  std::lock_guard lock(write_mutex_);
  sink(record);
}

void logger::log(log_level level, std::string message, source_location location) const {
  // The time and thread are taken here, before any wait for the sink and even for a record that
  // write() drops.
  write(log_record{
      .level = level,
      .message = std::move(message),
      .location = location,
      .time =
          std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()),
      .thread = std::this_thread::get_id(),
  });
}

logger& default_logger() {
  // Built on first use, so code that logs during static initialisation finds it ready.
  static logger instance;
  return instance;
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
