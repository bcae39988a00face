#include "support/secret_pages_probe.h"

using namespace vmzim;
using namespace vmzim::platform;

namespace test {

// Windows keeps no process-wide count of locked pages to compare with.
long LockedKibibytes() { return -1; }

}  // namespace test
