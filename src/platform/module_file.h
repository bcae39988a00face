// The module the component's code is linked into (the DLL, or a test
// program that links the subsystems directly): its file path and its
// string resources.
#pragma once
#include <cstddef>
#include <string>

namespace vmzim::platform {

// The module's full file path in the ANSI code page, at most 260
// characters (GetModuleFileNameA); empty when it cannot be found. POSIX
// has no use for it (nothing is registered): always empty.
std::string ModuleFilePath();

// Copies string resource id of the module, converted to the ANSI code page,
// into buffer (size characters, zero terminated; LoadStringA) and returns
// the number of characters copied, 0 when the module has no such string.
// POSIX modules carry no resources: always 0.
std::size_t LoadModuleString(unsigned id, char* buffer, std::size_t size) noexcept;

}  // namespace vmzim::platform
