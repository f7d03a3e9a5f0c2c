/*
 * Formats an instant as RFC 3339 in UTC: the date and clock time come from whole days and seconds,
 * followed by the shortest fraction that keeps the remainder exact.
 */
#include "core/timestamp.hpp"

#include <fmt/format.h>

namespace awf::core {

std::string format_rfc3339(Instant t) {
  using namespace std::chrono;
  // floor rounds toward earlier times, so since_midnight is never negative, even before 1970.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const auto since_midnight = t - day;
  const auto secs = floor<seconds>(since_midnight);
  const long long nanos = (since_midnight - secs).count();
  const hh_mm_ss<seconds> hms{secs};

  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (nanos != 0) {
    // A remainder of 120000000 prints .120; one of 1000 prints .000001.
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  out += "+00:00";
  return out;
}

}  // namespace awf::core
