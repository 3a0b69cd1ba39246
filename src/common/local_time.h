#pragma once
// Calendar fields of a moment in the local time zone. The C library's
// conversion shares one buffer between threads, so it is serialised here.
#include <ctime>

namespace calendar {

// The local calendar fields of `seconds` since the epoch; all zero when
// the conversion fails.
std::tm local_tm(std::time_t seconds);

}  // namespace calendar
