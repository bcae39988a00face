#include "com/security3_methods.h"

namespace {

constexpr MethodParameter Number(const char16_t* name) { return {name, ArgumentType::Long, false}; }
constexpr MethodParameter Text(const char16_t* name) { return {name, ArgumentType::String, false}; }
constexpr MethodParameter OptionalNumber(const char16_t* name) {
  return {name, ArgumentType::Long, true};
}
constexpr MethodParameter OptionalText(const char16_t* name) {
  return {name, ArgumentType::String, true};
}

using In = const MethodArguments&;
using Out = MethodResult&;
using Target = IZIMSecurity3&;

const DispatchMethod kMethods[kSecurity3MethodCount] = {
    {u"Parameter", kParameterMemberId, INVOKE_PROPERTYPUT, 2, {Text(u"sName"), Text(u"value")},
     ResultType::None, nullptr,
     [](Target t, In a, Out) { return t.put_Parameter(a.text[0], a.text[1]); }},
    {u"Parameter", kParameterMemberId, INVOKE_PROPERTYGET, 1, {Text(u"sName")},
     ResultType::String, u"ps",
     [](Target t, In a, Out r) { return t.get_Parameter(a.text[0], &r.text); }},
    {u"Authenticate", 0x60020002, INVOKE_FUNC, 2, {Text(u"sSecurityMediaID"), Text(u"sPassphrase")},
     ResultType::None, nullptr,
     [](Target t, In a, Out) { return t.Authenticate(a.text[0], a.text[1]); }},
    {u"EncryptSessionKey", 0x60020003, INVOKE_FUNC, 2, {Number(u"nKeyID"), Text(u"sHexSessionKey")},
     ResultType::String, u"psHexCryptogram",
     [](Target t, In a, Out r) { return t.EncryptSessionKey(a.number[0], a.text[1], &r.text); }},
    {u"DecryptSessionKey", 0x60020004, INVOKE_FUNC, 2, {Number(u"nKeyID"), Text(u"sHexCryptogram")},
     ResultType::String, u"psHexSessionKey",
     [](Target t, In a, Out r) { return t.DecryptSessionKey(a.number[0], a.text[1], &r.text); }},
    {u"SignMessageDigest", 0x60020005, INVOKE_FUNC, 2,
     {Number(u"nKeyID"), Text(u"sHexMessageDigest")}, ResultType::String, u"psHexSignature",
     [](Target t, In a, Out r) { return t.SignMessageDigest(a.number[0], a.text[1], &r.text); }},
    {u"VerifySignature", 0x60020006, INVOKE_FUNC, 3,
     {Number(u"nKeyID"), Text(u"sHexMessageDigest"), Text(u"sHexSignature")}, ResultType::Boolean,
     u"pfGood",
     [](Target t, In a, Out r) {
       return t.VerifySignature(a.number[0], a.text[1], a.text[2], &r.flag);
     }},
    {u"ImportPublicKey", 0x60020007, INVOKE_FUNC, 6,
     {Number(u"nKeyID"), Number(u"nKeyNumber"), Number(u"nKeyVersion"), Text(u"sHexPublicModulus"),
      OptionalNumber(u"nCertificateType"), OptionalText(u"sHexCertificate")},
     ResultType::None, nullptr,
     [](Target t, In a, Out) {
       return t.ImportPublicKey(a.number[0], a.number[1], a.number[2], a.text[3], a.number[4],
                                a.text[5]);
     }},
    {u"KeyAttribute", 0x60020008, INVOKE_PROPERTYGET, 2,
     {Number(u"nKeyID"), Number(u"nKeyAttributeID")}, ResultType::String, u"ps",
     [](Target t, In a, Out r) { return t.get_KeyAttribute(a.number[0], a.number[1], &r.text); }},
    {u"GeneratePrivateKey", 0x60020009, INVOKE_FUNC, 1, {Number(u"nKeyID")}, ResultType::None,
     nullptr, [](Target t, In a, Out) { return t.GeneratePrivateKey(a.number[0]); }},
    {u"ActivateKey", 0x6002000A, INVOKE_FUNC, 1, {Number(u"nKeyID")}, ResultType::None, nullptr,
     [](Target t, In a, Out) { return t.ActivateKey(a.number[0]); }},
    {u"ChangePassphrase", 0x6002000B, INVOKE_FUNC, 1, {Text(u"sNewPassphrase")}, ResultType::None,
     nullptr, [](Target t, In a, Out) { return t.ChangePassphrase(a.text[0]); }},
    {u"EraseKey", 0x6002000C, INVOKE_FUNC, 1, {Number(u"nKeyID")}, ResultType::None, nullptr,
     [](Target t, In a, Out) { return t.EraseKey(a.number[0]); }},
    {u"DeactivateKey", 0x6002000D, INVOKE_FUNC, 1, {Number(u"nKeyID")}, ResultType::None, nullptr,
     [](Target t, In a, Out) { return t.DeactivateKey(a.number[0]); }},
};

}  // namespace

std::span<const DispatchMethod, kSecurity3MethodCount> Security3Methods() noexcept {
  return std::span<const DispatchMethod, kSecurity3MethodCount>(kMethods);
}
