// Small pieces shared by the medium's interface methods: out-parameters and
// the decimal and hex answers.
#pragma once
#include <cstdint>
#include <string>

#include "platform/com_types.h"
#include "support/errors.h"
#include "support/wide_string.h"

// Clears an out-parameter before the method does anything else; a null
// pointer fails with E_POINTER.
template <typename T>
T& ClearedOut(T* out) {
  if (out == nullptr) ThrowHresult(E_POINTER);
  *out = T{};
  return *out;
}

// Hands a result string to the host, which owns it from now on.
inline void Deliver(BSTR& out, WideString value) noexcept { out = value.Detach(); }

// A number as decimal text, with a minus sign when negative.
inline WideString DecimalText(std::int32_t value) { return WidenLatin1(std::to_string(value)); }
