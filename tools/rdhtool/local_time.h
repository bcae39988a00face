// The local calendar time of the tool's outputs (the date of an INI letter).
// One implementation per platform: local_time_posix.cpp, local_time_win32.cpp.
#pragma once
#include <ctime>

namespace rdhtool {

// The calendar fields of a moment in the local time zone; all zero when the
// system cannot convert it.
std::tm LocalTime(std::time_t moment) noexcept;

}  // namespace rdhtool
