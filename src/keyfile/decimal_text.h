// Numbers as the key files store them and the medium answers them.
#pragma once
#include <cstdint>
#include <string>

#include "support/wide_string.h"

namespace vmzim::keyfile {

// A number as decimal text, with a minus sign when negative.
inline support::WideString DecimalText(std::int32_t value) {
  return support::WidenLatin1(std::to_string(value));
}

}  // namespace vmzim::keyfile
