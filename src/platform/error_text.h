// The system's text for a code that a function of the platform returned,
// for messages that people read (the component reports codes, not texts).
#pragma once
#include <string>

#include "platform/win32_code.h"

namespace vmzim::platform {

// On Windows the system's message for the code (FormatMessage, the user's
// language, without the closing line break and full stop). On POSIX the
// text of the errno value the code stands for (strerror): the errno that
// the latest failed call of this thread was mapped from when that call
// gave this code (the mapping gives one code for several errno values),
// otherwise the errno value that the mapping turns into the code. A code
// that the system has no text for gives "error N". Never empty.
std::string ErrorText(Win32Code code);

}  // namespace vmzim::platform
