// Numbers as the key files store them and the medium answers them.
#pragma once
#include <cstdint>
#include <string>

#include "support/wide_string.h"

// A number as decimal text, with a minus sign when negative.
inline WideString DecimalText(std::int32_t value) { return WidenLatin1(std::to_string(value)); }
