// The fourteen methods of IZIMSecurity3 as late binding sees them, in slot
// order: name, member id, invoke kind, parameters and the call through the
// interface's slot. The built-in type information describes and invokes
// the interface from this one table.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/com_types.h"

enum class ArgumentType : std::uint8_t {
  Long,    // 32-bit signed integer
  String,  // OLE Automation string
};

enum class ResultType : std::uint8_t { None, String, Boolean };

inline constexpr std::size_t kMaxParameters = 6;
inline constexpr std::size_t kSecurity3MethodCount = 14;
// Slot of the first method: after IUnknown's three and IDispatch's four.
inline constexpr std::size_t kFirstMethodSlot = 7;
inline constexpr MEMBERID kParameterMemberId = 0x60020000;

inline constexpr char16_t kSecurity3Name[] = u"IZIMSecurity3";
inline constexpr char16_t kSecurity3HelpString[] = u"Velmont VMZIM IZIMSecurity3 Interface";

struct MethodParameter {
  const char16_t* name;
  ArgumentType type;
  bool optional;  // an omitted optional argument is 0 or the empty string
};

// The in-arguments of one call, converted to their parameter types, in
// parameter order. The strings are borrowed for the call.
struct MethodArguments {
  std::array<LONG, kMaxParameters> number{};
  std::array<BSTR, kMaxParameters> text{};
};

// The [out, retval] value of one call; a string belongs to the receiver.
struct MethodResult {
  BSTR text = nullptr;
  VARIANT_BOOL flag = VARIANT_FALSE;
};

struct DispatchMethod {
  const char16_t* name;
  MEMBERID memberId;
  INVOKEKIND invokeKind;
  std::size_t parameterCount;  // the in-parameters
  std::array<MethodParameter, kMaxParameters> parameters;
  ResultType resultType;
  const char16_t* resultName;  // the [out, retval] parameter, null without one
  HRESULT (*call)(IZIMSecurity3& target, const MethodArguments& in, MethodResult& out);
};

// Entry i is the method in slot kFirstMethodSlot + i.
std::span<const DispatchMethod, kSecurity3MethodCount> Security3Methods() noexcept;
