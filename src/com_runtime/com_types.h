// The COM base types (HRESULT, BSTR, GUID, IUnknown, IErrorInfo, ...): on
// Windows from the SDK headers, on POSIX laid out as on Windows by the host
// header. Code above the platform layer takes these types from here.
#pragma once
#include "vmzimrdh.h"
