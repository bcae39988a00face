// One security session, driven the same way through three bindings: the
// IZIMSecurity2 vtable, IZIMSecurity3's own slots, and late binding
// through IDispatch. A test names the method by its slot and passes the
// host's arguments; the session makes the call as its binding does:
//
//   s->Call(SLOT(SignMessageDigest), kUserSignatureKey, digest, &signature)
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "component_host.h"

// One method of the interface: its slot in IZIMSecurity2 and in
// IZIMSecurity3, and the slot's name ("get_KeyAttribute"), which gives the
// late-bound name ("KeyAttribute") and kind (a property get).
template <auto InSecurity2, auto InSecurity3>
struct HostMethod {
  std::u16string_view slot;
};
#define SLOT(name) (HostMethod<&IZIMSecurity2::name, &IZIMSecurity3::name>{u## #name})

// An in-argument as the host passes it: a text (a new, non-null BSTR) or a
// number.
struct HostArgument {
  HostArgument(std::u16string_view value) : isText(true), text(value) {}
  HostArgument(const char16_t* value) : HostArgument(std::u16string_view(value)) {}
  HostArgument(const std::u16string& value) : HostArgument(std::u16string_view(value)) {}
  template <typename Number>
  requires std::is_integral_v<Number> || std::is_enum_v<Number> HostArgument(Number value)
      : number(static_cast<LONG>(value)) {}

  bool isText = false;
  std::u16string text;
  LONG number = 0;
};

// Where the [out, retval] value goes: a text (empty for a null BSTR), a
// flag (true only for VARIANT_TRUE), or nowhere.
struct HostResult {
  std::u16string* text = nullptr;
  bool* flag = nullptr;
};

namespace session_detail {

// The host's arguments of one call, made into what the slot takes. The
// BSTRs live as long as the frame.
class SlotFrame {
 public:
  SlotFrame(const std::vector<HostArgument>& in, HostResult out);
  SlotFrame(const SlotFrame&) = delete;
  SlotFrame& operator=(const SlotFrame&) = delete;
  // Hands the out-value to the receiver.
  ~SlotFrame();

  // Parameter i as the slot takes it; one the test left out is 0 or null.
  template <typename Parameter>
  Parameter Value(std::size_t i) {
    if constexpr (std::is_same_v<Parameter, BSTR>) {
      return i < texts_.size() ? texts_[i].Get() : nullptr;
    } else if constexpr (std::is_same_v<Parameter, BSTR*>) {
      return outText_.Put();
    } else if constexpr (std::is_same_v<Parameter, VARIANT_BOOL*>) {
      return &outFlag_;
    } else {
      static_assert(std::is_same_v<Parameter, LONG>);
      return i < numbers_.size() ? numbers_[i] : 0;
    }
  }

 private:
  std::vector<HostString> texts_;  // by parameter position, null where a number is
  std::vector<LONG> numbers_;
  HostResult out_;
  HostString outText_;
  VARIANT_BOOL outFlag_ = 1;  // neither answer, to see it set
};

template <typename Object, typename Class, typename... Parameters, std::size_t... I>
HRESULT CallSlot(Object& object, HRESULT (STDMETHODCALLTYPE Class::*slot)(Parameters...),
                 SlotFrame& frame, std::index_sequence<I...>) {
  return (object.*slot)(frame.Value<Parameters>(I)...);
}

template <typename Object, typename Class, typename... Parameters>
HRESULT CallSlot(Object& object, HRESULT (STDMETHODCALLTYPE Class::*slot)(Parameters...),
                 const std::vector<HostArgument>& in, HostResult out) {
  SlotFrame frame(in, out);
  return CallSlot(object, slot, frame, std::index_sequence_for<Parameters...>{});
}

inline void Collect(std::vector<HostArgument>&, HostResult& out, std::u16string* text) {
  out.text = text;
}
inline void Collect(std::vector<HostArgument>&, HostResult& out, bool* flag) { out.flag = flag; }
inline void Collect(std::vector<HostArgument>& in, HostResult&, HostArgument argument) {
  in.push_back(std::move(argument));
}

}  // namespace session_detail

enum class HostBinding { Security2, Security3, Dispatch };

class Session {
 public:
  explicit Session(HostBinding binding);

  // Calls a method with its in-arguments in parameter order and, last, a
  // std::u16string* or bool* for its result. Trailing optional arguments
  // left out take their defaults (ImportPublicKey's certificate).
  template <auto InSecurity2, auto InSecurity3, typename... Arguments>
  HRESULT Call(HostMethod<InSecurity2, InSecurity3> method, Arguments&&... arguments) {
    std::vector<HostArgument> in;
    HostResult out;
    (session_detail::Collect(in, out, std::forward<Arguments>(arguments)), ...);
    switch (binding_) {
      case HostBinding::Security2:
        return session_detail::CallSlot(*security2_.Get(), InSecurity2, in, out);
      case HostBinding::Security3:
        return session_detail::CallSlot(*security3_.Get(), InSecurity3, in, out);
      case HostBinding::Dispatch:
        break;
    }
    return CallLateBound(method.slot, in, out);
  }

  // What the host learns about the last call's failure: the thread's error
  // information, or for a late-bound call the exception it returned.
  ThreadError LastFailure();

 private:
  // As a script host calls: the name looked up, the arguments as variants,
  // a property read with DISPATCH_METHOD | DISPATCH_PROPERTYGET.
  HRESULT CallLateBound(std::u16string_view slot, const std::vector<HostArgument>& in,
                        HostResult out);

  HostBinding binding_;
  Ref<IZIMSecurity2> security2_;
  Ref<IZIMSecurity3> security3_;
  Ref<IDispatch> dispatch_;
  ThreadError failure_;  // of the last late-bound call
};

// A new object reached through IZIMSecurity2, IZIMSecurity3 or IDispatch.
std::unique_ptr<Session> Security2Session();
std::unique_ptr<Session> Security3Session();
std::unique_ptr<Session> DispatchSession();
