#include "session_host.h"

#include "dispatch_host.h"

namespace {

// The same calls compiled against IZIMSecurity2's and IZIMSecurity3's
// vtables: the fourteen methods have the same names in both.
template <typename Interface>
class VtableSession final : public Session {
 public:
  explicit VtableSession(REFIID riid) : object_(NewObject<Interface>(riid)) {}

  HRESULT PutParameter(std::u16string_view name, std::u16string_view value) override {
    return object_->put_Parameter(HostString(name).Get(), HostString(value).Get());
  }
  HRESULT GetParameter(std::u16string_view name, std::u16string& value) override {
    HostString out;
    const HRESULT hr = object_->get_Parameter(HostString(name).Get(), out.Put());
    value = out.Text();
    return hr;
  }
  HRESULT Authenticate(std::u16string_view id, std::u16string_view passphrase) override {
    return object_->Authenticate(HostString(id).Get(), HostString(passphrase).Get());
  }
  HRESULT EncryptSessionKey(LONG key, std::u16string_view sessionKey,
                            std::u16string& cryptogram) override {
    HostString out;
    const HRESULT hr = object_->EncryptSessionKey(key, HostString(sessionKey).Get(), out.Put());
    cryptogram = out.Text();
    return hr;
  }
  HRESULT DecryptSessionKey(LONG key, std::u16string_view cryptogram,
                            std::u16string& sessionKey) override {
    HostString out;
    const HRESULT hr = object_->DecryptSessionKey(key, HostString(cryptogram).Get(), out.Put());
    sessionKey = out.Text();
    return hr;
  }
  HRESULT SignMessageDigest(LONG key, std::u16string_view digest, std::u16string& signature) override {
    HostString out;
    const HRESULT hr = object_->SignMessageDigest(key, HostString(digest).Get(), out.Put());
    signature = out.Text();
    return hr;
  }
  HRESULT VerifySignature(LONG key, std::u16string_view digest, std::u16string_view signature,
                          bool& good) override {
    VARIANT_BOOL flag = 1;  // neither answer, to see it set
    const HRESULT hr = object_->VerifySignature(key, HostString(digest).Get(),
                                                HostString(signature).Get(), &flag);
    good = flag == VARIANT_TRUE;
    return hr;
  }
  HRESULT ImportPublicKey(LONG key, LONG number, LONG version, std::u16string_view modulus) override {
    return object_->ImportPublicKey(key, number, version, HostString(modulus).Get(), 0, nullptr);
  }
  HRESULT KeyAttribute(LONG key, LONG attribute, std::u16string& value) override {
    HostString out;
    const HRESULT hr = object_->get_KeyAttribute(key, attribute, out.Put());
    value = out.Text();
    return hr;
  }
  HRESULT GeneratePrivateKey(LONG key) override { return object_->GeneratePrivateKey(key); }
  HRESULT ActivateKey(LONG key) override { return object_->ActivateKey(key); }
  HRESULT ChangePassphrase(std::u16string_view passphrase) override {
    return object_->ChangePassphrase(HostString(passphrase).Get());
  }
  HRESULT EraseKey(LONG key) override { return object_->EraseKey(key); }
  HRESULT DeactivateKey(LONG key) override { return object_->DeactivateKey(key); }
  ThreadError LastFailure() override { return TakeThreadError(); }

 private:
  Ref<Interface> object_;
};

// Late binding as a script host does it: names looked up, arguments as
// variants, properties read with DISPATCH_METHOD | DISPATCH_PROPERTYGET.
class LateBoundSession final : public Session {
 public:
  LateBoundSession() : object_(NewObject<IDispatch>(IID_IDispatch)) {}

  HRESULT PutParameter(std::u16string_view name, std::u16string_view value) override {
    DispatchArguments arguments({TextArg(name)}, {{DISPID_PROPERTYPUT, TextArg(value)}});
    return Call(u"Parameter", DISPATCH_PROPERTYPUT, arguments, nullptr);
  }
  HRESULT GetParameter(std::u16string_view name, std::u16string& value) override {
    DispatchArguments arguments{TextArg(name)};
    return CallForText(u"Parameter", kGet, arguments, value);
  }
  HRESULT Authenticate(std::u16string_view id, std::u16string_view passphrase) override {
    DispatchArguments arguments{TextArg(id), TextArg(passphrase)};
    return Call(u"Authenticate", DISPATCH_METHOD, arguments, nullptr);
  }
  HRESULT EncryptSessionKey(LONG key, std::u16string_view sessionKey,
                            std::u16string& cryptogram) override {
    DispatchArguments arguments{LongArg(key), TextArg(sessionKey)};
    return CallForText(u"EncryptSessionKey", DISPATCH_METHOD, arguments, cryptogram);
  }
  HRESULT DecryptSessionKey(LONG key, std::u16string_view cryptogram,
                            std::u16string& sessionKey) override {
    DispatchArguments arguments{LongArg(key), TextArg(cryptogram)};
    return CallForText(u"DecryptSessionKey", DISPATCH_METHOD, arguments, sessionKey);
  }
  HRESULT SignMessageDigest(LONG key, std::u16string_view digest, std::u16string& signature) override {
    DispatchArguments arguments{LongArg(key), TextArg(digest)};
    return CallForText(u"SignMessageDigest", DISPATCH_METHOD, arguments, signature);
  }
  HRESULT VerifySignature(LONG key, std::u16string_view digest, std::u16string_view signature,
                          bool& good) override {
    DispatchArguments arguments{LongArg(key), TextArg(digest), TextArg(signature)};
    DispatchOutcome outcome;
    const HRESULT hr = Call(u"VerifySignature", DISPATCH_METHOD, arguments, &outcome);
    good = outcome.result.vt == VT_BOOL && outcome.result.boolVal == VARIANT_TRUE;
    return hr;
  }
  HRESULT ImportPublicKey(LONG key, LONG number, LONG version, std::u16string_view modulus) override {
    DispatchArguments arguments{LongArg(key), LongArg(number), LongArg(version), TextArg(modulus)};
    return Call(u"ImportPublicKey", DISPATCH_METHOD, arguments, nullptr);
  }
  HRESULT KeyAttribute(LONG key, LONG attribute, std::u16string& value) override {
    DispatchArguments arguments{LongArg(key), LongArg(attribute)};
    return CallForText(u"KeyAttribute", kGet, arguments, value);
  }
  HRESULT GeneratePrivateKey(LONG key) override { return CallWithKey(u"GeneratePrivateKey", key); }
  HRESULT ActivateKey(LONG key) override { return CallWithKey(u"ActivateKey", key); }
  HRESULT ChangePassphrase(std::u16string_view passphrase) override {
    DispatchArguments arguments{TextArg(passphrase)};
    return Call(u"ChangePassphrase", DISPATCH_METHOD, arguments, nullptr);
  }
  HRESULT EraseKey(LONG key) override { return CallWithKey(u"EraseKey", key); }
  HRESULT DeactivateKey(LONG key) override { return CallWithKey(u"DeactivateKey", key); }
  ThreadError LastFailure() override { return failure_; }

 private:
  static constexpr WORD kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

  // A failing method comes back as DISP_E_EXCEPTION; its HRESULT is the
  // exception's scode, and the host keeps its texts.
  HRESULT Call(std::u16string_view name, WORD flags, DispatchArguments& arguments,
               DispatchOutcome* outcome) {
    failure_ = ThreadError{};
    DispatchOutcome local;
    DispatchOutcome& out = outcome != nullptr ? *outcome : local;
    HRESULT hr = object_->Invoke(MemberId(object_.Get(), name), GUID_NULL, 0x0407, flags,
                                 arguments.Params(), &out.result, &out.exception, &out.argumentError);
    if (hr == DISP_E_EXCEPTION) {
      failure_.present = true;
      failure_.description = TextOf(out.exception.bstrDescription);
      failure_.source = TextOf(out.exception.bstrSource);
      hr = out.exception.scode;
    }
    return hr;
  }
  HRESULT CallForText(std::u16string_view name, WORD flags, DispatchArguments& arguments,
                      std::u16string& text) {
    DispatchOutcome outcome;
    const HRESULT hr = Call(name, flags, arguments, &outcome);
    text = outcome.result.vt == VT_BSTR ? TextOf(outcome.result.bstrVal) : std::u16string();
    return hr;
  }
  HRESULT CallWithKey(std::u16string_view name, LONG key) {
    DispatchArguments arguments{LongArg(key)};
    return Call(name, DISPATCH_METHOD, arguments, nullptr);
  }

  Ref<IDispatch> object_;
  ThreadError failure_;
};

}  // namespace

std::unique_ptr<Session> Security2Session() {
  return std::make_unique<VtableSession<IZIMSecurity2>>(IID_IZIMSecurity2);
}
std::unique_ptr<Session> Security3Session() {
  return std::make_unique<VtableSession<IZIMSecurity3>>(IID_IZIMSecurity3);
}
std::unique_ptr<Session> DispatchSession() { return std::make_unique<LateBoundSession>(); }
