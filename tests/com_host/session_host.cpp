/*
 * Makes one described call either through a vtable slot or through IDispatch::Invoke and brings
 * both back in the same form: an HRESULT, a text or flag, and a failure record. For a vtable call,
 * SlotFrame holds the strings and out-variables and delivers the result from its destructor. A
 * Session creates just the one object its binding needs, and CallLateBound relies on the dispatch
 * object. Late-bound calls keep their failure in failure_, while the vtable bindings read the
 * thread's error information.
 */
#include "session_host.h"

#include "dispatch_host.h"

namespace session_detail {

SlotFrame::SlotFrame(const std::vector<HostArgument>& in, HostResult out) : out_(out) {
  // Both vectors grow with each argument, so an index is the parameter's position in either: key
  // 129 and a digest give numbers {129, 0} and texts {null, digest}.
  for (const HostArgument& argument : in) {
    texts_.push_back(argument.isText ? HostString(argument.text) : HostString());
    numbers_.push_back(argument.number);
  }
}

SlotFrame::~SlotFrame() {
  // The receiver is written after a failed call too, so its old text does not survive. An
  // untouched flag still holds 1, which is not VARIANT_TRUE, and is delivered as false.
  if (out_.text != nullptr) *out_.text = outText_.Text();
  if (out_.flag != nullptr) *out_.flag = outFlag_ == VARIANT_TRUE;
}

}  // namespace session_detail

Session::Session(HostBinding binding) : binding_(binding) {
  switch (binding) {
    case HostBinding::Security2:
      security2_ = NewObject<IZIMSecurity2>(IID_IZIMSecurity2);
      break;
    case HostBinding::Security3:
      security3_ = NewObject<IZIMSecurity3>(IID_IZIMSecurity3);
      break;
    case HostBinding::Dispatch:
      dispatch_ = NewObject<IDispatch>(IID_IDispatch);
      break;
  }
}

ThreadError Session::LastFailure() {
  return binding_ == HostBinding::Dispatch ? failure_ : TakeThreadError();
}

// A failing method comes back as DISP_E_EXCEPTION; its HRESULT is the
// exception's scode, and the host keeps its texts.
HRESULT Session::CallLateBound(std::u16string_view slot, const std::vector<HostArgument>& in,
                               HostResult out) {
  constexpr std::u16string_view kPut = u"put_", kGet = u"get_";
  WORD flags = DISPATCH_METHOD;
  std::u16string_view name = slot;
  // Slot "put_Parameter" becomes a property put of "Parameter", "get_KeyAttribute" a get of
  // "KeyAttribute"; "EraseKey" keeps its name and is a plain method.
  if (slot.starts_with(kPut)) {
    flags = DISPATCH_PROPERTYPUT;
    name.remove_prefix(kPut.size());
  } else if (slot.starts_with(kGet)) {
    flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    name.remove_prefix(kGet.size());
  }
  std::vector<VARIANT> positional;
  for (const HostArgument& argument : in) {
    positional.push_back(argument.isText ? TextArg(argument.text) : LongArg(argument.number));
  }
  // A property's new value is the named argument DISPID_PROPERTYPUT.
  std::vector<std::pair<DISPID, VARIANT>> named;
  // For put_Parameter with "BankCode" and "10020030", the first stays positional and the second
  // moves to the named list. Copying a VARIANT copies its string pointer, so the positional entry
  // is dropped to leave one holder.
  if (flags == DISPATCH_PROPERTYPUT && !positional.empty()) {
    named.emplace_back(DISPID_PROPERTYPUT, positional.back());
    positional.pop_back();
  }
  DispatchArguments arguments(positional, named);

  failure_ = ThreadError{};
  DispatchOutcome outcome;
  HRESULT hr = dispatch_->Invoke(MemberId(dispatch_.Get(), name), GUID_NULL, 0x0407, flags,
                                 arguments.Params(), &outcome.result, &outcome.exception,
                                 &outcome.argumentError);
  if (hr == DISP_E_EXCEPTION) {
    // EXCEPINFO carries no interface GUID, so the guid keeps its initial value.
    failure_.present = true;
    failure_.description = TextOf(outcome.exception.bstrDescription);
    failure_.source = TextOf(outcome.exception.bstrSource);
    hr = outcome.exception.scode;
  }
  if (out.text != nullptr) {
    *out.text = outcome.result.vt == VT_BSTR ? TextOf(outcome.result.bstrVal) : std::u16string();
  }
  if (out.flag != nullptr) {
    *out.flag = outcome.result.vt == VT_BOOL && outcome.result.boolVal == VARIANT_TRUE;
  }
  return hr;
}

std::unique_ptr<Session> Security2Session() {
  return std::make_unique<Session>(HostBinding::Security2);
}
std::unique_ptr<Session> Security3Session() {
  return std::make_unique<Session>(HostBinding::Security3);
}
std::unique_ptr<Session> DispatchSession() {
  return std::make_unique<Session>(HostBinding::Dispatch);
}
