// The one error boundary of the component: every interface method runs its
// body in GuardMethod, and every other place in the binding that must not
// let an exception out asks HresultOf. Both sort exceptions the same way:
//
//   vmCOM exception           its hr (GuardMethod: with its rich error information)
//   std::bad_alloc            E_OUTOFMEMORY
//   other standard exception  E_FAIL
//   anything else             E_UNEXPECTED
#pragma once
#include <type_traits>
#include <utility>

#include "com_runtime/com_types.h"
#include "support/errors.h"

namespace vmzim::com {

// The HRESULT of the exception being handled, as the table above sorts it;
// publishes nothing. Only valid inside a catch block.
HRESULT CurrentExceptionResult() noexcept;

// The conversion at the method boundary, called while an exception is being
// handled: a vmCOM exception reports itself (its error information names
// the class's ProgID as its source), everything else is sorted as above and
// leaves no error information.
HRESULT ReportCurrentException(REFCLSID classId) noexcept;

// The frame of every interface method: clears the thread's error
// information, runs the body, and turns whatever it throws into the
// method's HRESULT with the class's rich error information.
template <typename Body>
HRESULT GuardMethod(REFCLSID classId, Body&& body) noexcept {
  support::ClearThreadErrorInfo();
  try {
    std::forward<Body>(body)();
    return S_OK;
  } catch (...) {
    return ReportCurrentException(classId);
  }
}

// Runs a body that may throw where no error information is published: the
// body's own HRESULT (S_OK for a body without one), or the HRESULT of what
// it threw.
template <typename Body>
HRESULT HresultOf(Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
      std::forward<Body>(body)();
      return S_OK;
    } else {
      return std::forward<Body>(body)();
    }
  } catch (...) {
    return CurrentExceptionResult();
  }
}

}  // namespace vmzim::com
