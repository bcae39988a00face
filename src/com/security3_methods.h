// The fourteen methods of IZIMSecurity2 and IZIMSecurity3, in slot order:
// the one list of them in the binding. The COM object declares and defines
// its slots from it (each one guarded call of the medium operation), and
// the built-in type information describes and invokes the interface from
// the dispatch table made of it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "com_runtime/com_types.h"

// METHOD(slot, medium operation, late-bound name, member id, invoke kind,
//        (slot parameters), (their names),
//        (late-bound in-parameters), late-bound result)
#define VMZIM_SECURITY3_METHODS(METHOD)                                                           \
  METHOD(put_Parameter, PutParameter, Parameter, kParameterMemberId, INVOKE_PROPERTYPUT,          \
         (BSTR sName, BSTR value), (sName, value), (Text(u"sName"), Text(u"value")), NoResult)    \
  METHOD(get_Parameter, GetParameter, Parameter, kParameterMemberId, INVOKE_PROPERTYGET,          \
         (BSTR sName, BSTR * ps), (sName, ps), (Text(u"sName")), StringResult(u"ps"))             \
  METHOD(Authenticate, Authenticate, Authenticate, 0x60020002, INVOKE_FUNC,                       \
         (BSTR sSecurityMediaID, BSTR sPassphrase), (sSecurityMediaID, sPassphrase),              \
         (Text(u"sSecurityMediaID"), Text(u"sPassphrase")), NoResult)                             \
  METHOD(EncryptSessionKey, EncryptSessionKey, EncryptSessionKey, 0x60020003, INVOKE_FUNC,        \
         (LONG nKeyID, BSTR sHexSessionKey, BSTR * psHexCryptogram),                              \
         (nKeyID, sHexSessionKey, psHexCryptogram), (Number(u"nKeyID"), Text(u"sHexSessionKey")), \
         StringResult(u"psHexCryptogram"))                                                        \
  METHOD(DecryptSessionKey, DecryptSessionKey, DecryptSessionKey, 0x60020004, INVOKE_FUNC,        \
         (LONG nKeyID, BSTR sHexCryptogram, BSTR * psHexSessionKey),                              \
         (nKeyID, sHexCryptogram, psHexSessionKey), (Number(u"nKeyID"), Text(u"sHexCryptogram")), \
         StringResult(u"psHexSessionKey"))                                                        \
  METHOD(SignMessageDigest, SignMessageDigest, SignMessageDigest, 0x60020005, INVOKE_FUNC,        \
         (LONG nKeyID, BSTR sHexMessageDigest, BSTR * psHexSignature),                            \
         (nKeyID, sHexMessageDigest, psHexSignature),                                             \
         (Number(u"nKeyID"), Text(u"sHexMessageDigest")), StringResult(u"psHexSignature"))        \
  METHOD(VerifySignature, VerifySignature, VerifySignature, 0x60020006, INVOKE_FUNC,              \
         (LONG nKeyID, BSTR sHexMessageDigest, BSTR sHexSignature, VARIANT_BOOL * pfGood),        \
         (nKeyID, sHexMessageDigest, sHexSignature, pfGood),                                      \
         (Number(u"nKeyID"), Text(u"sHexMessageDigest"), Text(u"sHexSignature")),                 \
         BooleanResult(u"pfGood"))                                                                \
  METHOD(ImportPublicKey, ImportPublicKey, ImportPublicKey, 0x60020007, INVOKE_FUNC,              \
         (LONG nKeyID, LONG nKeyNumber, LONG nKeyVersion, BSTR sHexPublicModulus,                 \
          LONG nCertificateType, BSTR sHexCertificate),                                           \
         (nKeyID, nKeyNumber, nKeyVersion, sHexPublicModulus, nCertificateType, sHexCertificate), \
         (Number(u"nKeyID"), Number(u"nKeyNumber"), Number(u"nKeyVersion"),                       \
          Text(u"sHexPublicModulus"), OptionalNumber(u"nCertificateType"),                        \
          OptionalText(u"sHexCertificate")),                                                      \
         NoResult)                                                                                \
  METHOD(get_KeyAttribute, KeyAttribute, KeyAttribute, 0x60020008, INVOKE_PROPERTYGET,            \
         (LONG nKeyID, LONG nKeyAttributeID, BSTR * ps), (nKeyID, nKeyAttributeID, ps),           \
         (Number(u"nKeyID"), Number(u"nKeyAttributeID")), StringResult(u"ps"))                    \
  METHOD(GeneratePrivateKey, GeneratePrivateKey, GeneratePrivateKey, 0x60020009, INVOKE_FUNC,     \
         (LONG nKeyID), (nKeyID), (Number(u"nKeyID")), NoResult)                                  \
  METHOD(ActivateKey, ActivateKey, ActivateKey, 0x6002000A, INVOKE_FUNC, (LONG nKeyID), (nKeyID), \
         (Number(u"nKeyID")), NoResult)                                                           \
  METHOD(ChangePassphrase, ChangePassphrase, ChangePassphrase, 0x6002000B, INVOKE_FUNC,           \
         (BSTR sNewPassphrase), (sNewPassphrase), (Text(u"sNewPassphrase")), NoResult)            \
  METHOD(EraseKey, EraseKey, EraseKey, 0x6002000C, INVOKE_FUNC, (LONG nKeyID), (nKeyID),          \
         (Number(u"nKeyID")), NoResult)                                                           \
  METHOD(DeactivateKey, DeactivateKey, DeactivateKey, 0x6002000D, INVOKE_FUNC, (LONG nKeyID),     \
         (nKeyID), (Number(u"nKeyID")), NoResult)

// A parenthesised list without its parentheses.
#define VMZIM_UNPARENTHESIZE(...) __VA_ARGS__

namespace vmzim::com {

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
  // Calls the method through the interface's slot.
  HRESULT (*call)(IZIMSecurity3& target, const MethodArguments& in, MethodResult& out);
};

// Entry i is the method in slot kFirstMethodSlot + i.
std::span<const DispatchMethod, kSecurity3MethodCount> Security3Methods() noexcept;

}  // namespace vmzim::com
