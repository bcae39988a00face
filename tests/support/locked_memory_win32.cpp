#include "support/secret_pages_probe.h"

namespace test {

// Windows keeps no process-wide count of locked pages to compare with.
long LockedKibibytes() { return -1; }

}  // namespace test
