#include "support/class_registration.h"

#include "com_runtime/prog_id.h"

using namespace vmzim;
using namespace vmzim::platform;

namespace test {

// The POSIX table has no removal: the module registers its class once for
// the life of the process, and so does a test.
ScopedClassRegistration::ScopedClassRegistration(REFCLSID classId, const std::u16string& progId) {
  com_runtime::RegisterClassProgId(classId, progId);
}

ScopedClassRegistration::~ScopedClassRegistration() = default;

}  // namespace test
