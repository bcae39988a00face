/*
 * Builds the constant table that drives late-bound calls, by expanding the VMZIM_SECURITY3_METHODS
 * list once per method. Each entry joins a method's description to a function that unpacks
 * MethodArguments into a direct, typed call on IZIMSecurity3. The parameter count and the
 * unpacking both follow from the method's C++ signature at compile time, while names and optional
 * flags come from the list, so the two must agree in order and type.
 */
#include "com/security3_methods.h"

#include <type_traits>
#include <utility>

namespace vmzim::com {

namespace {

constexpr MethodParameter Number(const char16_t* name) { return {name, ArgumentType::Long, false}; }
constexpr MethodParameter Text(const char16_t* name) { return {name, ArgumentType::String, false}; }
constexpr MethodParameter OptionalNumber(const char16_t* name) {
  return {name, ArgumentType::Long, true};
}
constexpr MethodParameter OptionalText(const char16_t* name) {
  return {name, ArgumentType::String, true};
}

// Carries a result's type and name through the macro as one argument, which the macro then splits
// into two fields.
struct ResultParameter {
  ResultType type;
  const char16_t* name;
};
constexpr ResultParameter NoResult{ResultType::None, nullptr};
constexpr ResultParameter StringResult(const char16_t* name) { return {ResultType::String, name}; }
constexpr ResultParameter BooleanResult(const char16_t* name) {
  return {ResultType::Boolean, name};
}

// The argument for parameter i of a slot: an in-argument converted to the
// parameter's type, or the place of the [out, retval] value.
template <typename Parameter>
Parameter SlotArgument(std::size_t i, const MethodArguments& in, MethodResult& out) noexcept {
  if constexpr (std::is_same_v<Parameter, LONG>) {
    return in.number[i];
  } else if constexpr (std::is_same_v<Parameter, BSTR>) {
    return in.text[i];
  } else if constexpr (std::is_same_v<Parameter, BSTR*>) {
    return &out.text;
  } else {
    // A parameter type not handled above stops the build here instead of being passed wrongly.
    static_assert(std::is_same_v<Parameter, VARIANT_BOOL*>);
    return &out.flag;
  }
}

// A call through a slot of the given signature with late-bound arguments.
template <typename Signature>
struct SlotCall;

template <typename... Parameters>
struct SlotCall<HRESULT(Parameters...)> {
  // Counts the parameters that are not output pointers. BSTR is itself a pointer type and needs
  // the exception: (BSTR, LONG, BSTR*) gives 1 + 1 + 0 = 2. The trailing 0 covers an empty
  // signature.
  static constexpr std::size_t kInParameters =
      ((std::is_pointer_v<Parameters> && !std::is_same_v<Parameters, BSTR> ? 0 : 1) + ... + 0);

  template <typename Slot>
  static HRESULT Call(const MethodArguments& in, MethodResult& out, Slot slot) {
    // The index sequence pairs each parameter type with its position, so that CallWith can expand
    // both together.
    return CallWith(in, out, slot, std::index_sequence_for<Parameters...>{});
  }

 private:
  template <typename Slot, std::size_t... I>
  static HRESULT CallWith(const MethodArguments& in, MethodResult& out, Slot slot,
                          std::index_sequence<I...>) {
    return slot(SlotArgument<Parameters>(I, in, out)...);
  }
};

// Makes one table entry. The signature brings its own parentheses, so HRESULT in front of it forms
// the function type that SlotCall takes apart. The u"" prefix joins with the stringized name into
// a char16_t literal, which lives as long as the module. The inner lambda names the slot directly,
// so the call is an ordinary virtual one.
#define VMZIM_DISPATCH_METHOD(slot, operation, boundName, memberId, invokeKind, signature, \
                              arguments, parameters, result)                               \
  {u"" #boundName,                                                                         \
   memberId,                                                                               \
   invokeKind,                                                                             \
   SlotCall<HRESULT signature>::kInParameters,                                             \
   {VMZIM_UNPARENTHESIZE parameters},                                                      \
   result.type,                                                                            \
   result.name,                                                                            \
   [](IZIMSecurity3& target, const MethodArguments& in, MethodResult& out) {               \
     return SlotCall<HRESULT signature>::Call(                                             \
         in, out, [&](auto... values) { return target.slot(values...); });                 \
   }},

// The order of the list is the order of the vtable, because BuiltInTypeInfo computes each
// function's offset from its index here. More entries than kSecurity3MethodCount do not compile.
const DispatchMethod kMethods[kSecurity3MethodCount] = {
    VMZIM_SECURITY3_METHODS(VMZIM_DISPATCH_METHOD)};

#undef VMZIM_DISPATCH_METHOD

}  // namespace

// The view refers to the constant table and stays valid while the module is loaded, so callers may
// keep pointers to entries.
std::span<const DispatchMethod, kSecurity3MethodCount> Security3Methods() noexcept {
  return std::span<const DispatchMethod, kSecurity3MethodCount>(kMethods);
}

}  // namespace vmzim::com
