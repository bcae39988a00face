// The local calendar time (the date of an INI letter that rdhtool prints).
#pragma once
#include <ctime>

namespace vmzim::platform {

// The calendar fields of a moment in the local time zone; all zero when the
// system cannot convert it.
std::tm LocalTime(std::time_t moment) noexcept;

}  // namespace vmzim::platform
