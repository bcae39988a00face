/*
 * Turns the exception being handled into an HRESULT by rethrowing it, so both functions must be
 * called from inside a catch block: a bare throw with no current exception ends the process.
 */
#include "com/method_guard.h"

#include <exception>
#include <new>

namespace vmzim::com {

HRESULT CurrentExceptionResult() noexcept {
  try {
    throw;
  } catch (const vmCOM::Exception& e) {
    return e.hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    return E_FAIL;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT ReportCurrentException(REFCLSID classId) noexcept {
  try {
    throw;
  } catch (const vmCOM::Exception& e) {
    return e.Report(classId);
  } catch (...) {
    return CurrentExceptionResult();
  }
}

}  // namespace vmzim::com
