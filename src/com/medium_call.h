// One interface method as one guarded call of the medium operation of the
// same name: the thread's error information and the out-parameter are
// cleared first (a null out-pointer gives E_POINTER), the host's arguments
// become the operation's (a BSTR a WideString copy, null kept null; a LONG
// the key id, attribute id or number), and the operation's return value
// becomes the out-parameter: a new BSTR the host owns, or VARIANT_TRUE /
// VARIANT_FALSE. Whatever the operation throws becomes the HRESULT and the
// rich error information of the class (GuardMethod).
#pragma once
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "com/method_guard.h"
#include "medium/security_medium.h"
#include "com_runtime/com_types.h"
#include "support/errors.h"
#include "support/wide_string.h"

namespace vmzim::com {

namespace medium_call {

// A host argument as the operation's parameter type.
template <typename Parameter, typename HostArgument>
std::remove_cvref_t<Parameter> FromHost(HostArgument argument) {
  using Value = std::remove_cvref_t<Parameter>;
  if constexpr (std::is_same_v<Value, support::WideString>) {
    static_assert(std::is_same_v<HostArgument, BSTR>);
    return support::WideString::Duplicate(argument);
  } else {
    static_assert(std::is_same_v<HostArgument, LONG>);
    return static_cast<Value>(argument);
  }
}

// Clears an out-parameter before the operation runs.
template <typename T>
T& ClearedOut(T* out) {
  if (out == nullptr) support::ThrowHresult(E_POINTER);
  *out = T{};
  return *out;
}

inline void Deliver(BSTR& out, support::WideString value) noexcept { out = value.Detach(); }
inline void Deliver(VARIANT_BOOL& out, bool value) noexcept {
  out = value ? VARIANT_TRUE : VARIANT_FALSE;
}

template <typename Result, typename... Parameters, typename Arguments, std::size_t... I>
Result Run(medium::SecurityMedium& medium,
           Result (medium::SecurityMedium::*operation)(Parameters...), const Arguments& host,
           std::index_sequence<I...>) {
  return (medium.*operation)(FromHost<Parameters>(std::get<I>(host))...);
}

}  // namespace medium_call

template <typename Result, typename... Parameters, typename... HostArguments>
HRESULT CallMedium(REFCLSID classId, medium::SecurityMedium& medium,
                   Result (medium::SecurityMedium::*operation)(Parameters...),
                   HostArguments... host) noexcept {
  constexpr std::size_t kIn = sizeof...(Parameters);
  static_assert(sizeof...(HostArguments) == kIn + (std::is_void_v<Result> ? 0 : 1),
                "one host argument per parameter, and the out-parameter of a result");
  return GuardMethod(classId, [&] {
    const auto arguments = std::make_tuple(host...);
    if constexpr (std::is_void_v<Result>) {
      medium_call::Run(medium, operation, arguments, std::make_index_sequence<kIn>{});
    } else {
      auto& out = medium_call::ClearedOut(std::get<kIn>(arguments));
      medium_call::Deliver(
          out, medium_call::Run(medium, operation, arguments, std::make_index_sequence<kIn>{}));
    }
  });
}

}  // namespace vmzim::com
