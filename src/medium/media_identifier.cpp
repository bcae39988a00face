/*
 * Narrows a path to low bytes, then cuts at the first zero, which unit 0x0100 also yields.
 */
#include "medium/media_identifier.h"

namespace vmzim::medium {

std::string NarrowPathText(const support::WideString& text) {
  std::string narrow = support::NarrowLowBytes(text);
  const std::size_t zero = narrow.find('\0');
  if (zero != std::string::npos) narrow.resize(zero);
  return narrow;
}

}  // namespace vmzim::medium
