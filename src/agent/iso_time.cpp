#include "agent/iso_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace agent {

namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  char peek() const { return done() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Exactly `count` digits.
  std::optional<int> digits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = peek();
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return value;
  }
  // One to nine digits of a fraction, as microseconds (extra digits cut).
  std::optional<int> fraction_micros() {
    int micros = 0;
    int count = 0;
    while (peek() >= '0' && peek() <= '9') {
      if (count < 6) micros = micros * 10 + (peek() - '0');
      ++count;
      ++pos_;
    }
    if (count == 0 || count > 9) return std::nullopt;
    for (int i = count; i < 6; ++i) micros *= 10;
    return micros;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

[[noreturn]] void invalid(std::string_view text) {
  throw std::invalid_argument("invalid ISO 8601 time: " + std::string(text));
}

// Offset east of UTC in seconds; absent when the text ends without one.
std::optional<int> read_offset(Reader& in, std::string_view text) {
  if (in.done()) return std::nullopt;
  if (in.take('Z') || in.take('z')) return 0;
  int sign = 0;
  if (in.take('+')) sign = 1;
  else if (in.take('-')) sign = -1;
  else invalid(text);
  auto hours = in.digits(2);
  if (!hours || *hours > 23) invalid(text);
  int minutes = 0;
  if (!in.done()) {
    const bool colon = in.take(':');
    auto read = in.digits(2);
    if (!read || *read > 59) invalid(text);
    minutes = *read;
    if (colon && in.take(':')) {
      auto seconds = in.digits(2);
      if (!seconds || *seconds > 59) invalid(text);
      return sign * (*hours * 3600 + minutes * 60 + *seconds);
    }
  }
  return sign * (*hours * 3600 + minutes * 60);
}

}  // namespace

std::int64_t parse_iso8601_instant(std::string_view text) {
  using namespace std::chrono;
  Reader in(text);
  auto year = in.digits(4);
  if (!year || !in.take('-')) invalid(text);
  auto month = in.digits(2);
  if (!month || !in.take('-')) invalid(text);
  auto day = in.digits(2);
  if (!day) invalid(text);
  const year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                            std::chrono::day(*day)};
  if (!date.ok()) invalid(text);

  int hour = 0, minute = 0, second = 0, micros = 0;
  if (!in.done()) {
    if (!(in.take('T') || in.take('t') || in.take(' '))) invalid(text);
    auto h = in.digits(2);
    if (!h || *h > 23) invalid(text);
    hour = *h;
    if (in.take(':')) {
      auto m = in.digits(2);
      if (!m || *m > 59) invalid(text);
      minute = *m;
      if (in.take(':')) {
        auto s = in.digits(2);
        if (!s || *s > 59) invalid(text);
        second = *s;
        if (in.take('.') || in.take(',')) {
          auto f = in.fraction_micros();
          if (!f) invalid(text);
          micros = *f;
        }
      }
    }
  }
  const auto offset = read_offset(in, text);
  if (!in.done()) invalid(text);
  if (!offset) {
    throw std::invalid_argument("ISO 8601 time without a UTC offset: " + std::string(text));
  }
  const std::int64_t days = sys_days(date).time_since_epoch().count();
  const std::int64_t local_seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return (local_seconds - *offset) * MICROS_PER_SECOND + micros;
}

std::string format_utc_iso8601(std::int64_t epoch_micros) {
  using namespace std::chrono;
  std::int64_t seconds = epoch_micros / MICROS_PER_SECOND;
  std::int64_t micros = epoch_micros % MICROS_PER_SECOND;
  if (micros < 0) {
    micros += MICROS_PER_SECOND;
    --seconds;
  }
  std::int64_t days = seconds / 86400;
  std::int64_t in_day = seconds % 86400;
  if (in_day < 0) {
    in_day += 86400;
    --days;
  }
  const year_month_day date{sys_days(std::chrono::days(days))};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%06d+00:00",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60),
                static_cast<int>(micros));
  return buffer;
}

std::int64_t to_epoch_micros(double epoch_seconds) {
  return static_cast<std::int64_t>(std::llround(epoch_seconds * 1e6));
}

}  // namespace agent
