/*
 * Converts a time to local calendar fields, all zero when localtime_r fails.
 */
#include "platform/local_time.h"

namespace vmzim::platform {

std::tm LocalTime(std::time_t moment) noexcept {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return std::tm{};
  return local;
}

}  // namespace vmzim::platform
