/*
 * Converts a moment to local time, giving an all-zero tm when localtime_s fails.
 */
#include "platform/local_time.h"

namespace vmzim::platform {

std::tm LocalTime(std::time_t moment) noexcept {
  std::tm local{};
  if (localtime_s(&local, &moment) != 0) return std::tm{};
  return local;
}

}  // namespace vmzim::platform
