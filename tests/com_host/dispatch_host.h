// Late binding as a host does it: arguments for IDispatch::Invoke and
// ITypeInfo::Invoke, in the reverse order the call takes them.
#pragma once
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "component_host.h"

VARIANT LongArg(LONG value);
VARIANT TextArg(std::u16string_view text);  // a BSTR the argument list owns
VARIANT TypedArg(VARTYPE vt,
                 LONGLONG bits);  // an integer type or VT_BOOL, VT_EMPTY, VT_NULL, VT_R8 bits
VARIANT ByRefArg(VARTYPE vt, void* target);
VARIANT OmittedArg();

// The arguments of one call: positional ones in the method's parameter
// order, named ones with their DISPIDs; owned and cleared.
class DispatchArguments {
 public:
  DispatchArguments(std::initializer_list<VARIANT> positional,
                    std::initializer_list<std::pair<DISPID, VARIANT>> named = {})
      : DispatchArguments(std::span(positional.begin(), positional.size()),
                          std::span(named.begin(), named.size())) {}
  // Takes over the variants.
  DispatchArguments(std::span<const VARIANT> positional,
                    std::span<const std::pair<DISPID, VARIANT>> named);
  DispatchArguments(const DispatchArguments&) = delete;
  DispatchArguments& operator=(const DispatchArguments&) = delete;
  ~DispatchArguments();
  DISPPARAMS* Params() { return &params_; }

 private:
  std::vector<VARIANT> values_;  // named first, then the positional ones reversed
  std::vector<DISPID> names_;
  DISPPARAMS params_{};
};

// A result variant and an exception, cleared when the call is over.
struct DispatchOutcome {
  DispatchOutcome();
  DispatchOutcome(const DispatchOutcome&) = delete;
  DispatchOutcome& operator=(const DispatchOutcome&) = delete;
  ~DispatchOutcome();
  VARIANT result;
  EXCEPINFO exception{};
  UINT argumentError = 0xFFFFFFFFu;
};

// Member ids by name through the object's IDispatch.
DISPID MemberId(IDispatch* object, std::u16string_view name);
