/*
 * Reads the process's locked memory in KiB from the VmLck line of /proc/self/status, or -1 without
 * one.
 */
#include <fstream>
#include <string>

#include "support/secret_pages_probe.h"

using namespace vmzim;
using namespace vmzim::platform;

namespace test {

long LockedKibibytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace test
