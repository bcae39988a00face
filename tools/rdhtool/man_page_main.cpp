// Writes the manual page rdhtool(1) to standard output; the build runs it.
#include <cstdio>

#include "man_page.h"

int main() {
  const std::string page = rdhtool::ManPage();
  return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
