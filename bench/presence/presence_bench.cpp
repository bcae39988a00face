// The cost of the presence check of an open key file, which every GetKey
// (every signature and decryption) runs: the check as it was (a directory
// search for the name: FindFirstFileA + FindClose on Windows, stat
// natively), the check as it is (FileSystem::StillNames: the name's file
// compared with the open one), and a plain attribute lookup of the name for
// reference. Medians of repeated rounds in one process, and the ratios.
//
//   presence_bench [FOLDER]   (a folder for its key file; the temporary folder by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 9;
constexpr int kCallsPerRound = 2000;

// Microseconds per call, the median of the rounds.
double MedianMicroseconds(const std::function<bool()>& check) {
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point start = Clock::now();
    int found = 0;
    for (int i = 0; i < kCallsPerRound; ++i) found += check() ? 1 : 0;
    const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
    if (found != kCallsPerRound) std::fprintf(stderr, "the check failed %d times\n",
                                              kCallsPerRound - found);
    rounds.push_back(spent.count() / kCallsPerRound);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

// The check as it was: a directory search for exactly the name.
bool SearchedName(const std::string& path) {
#ifdef _WIN32
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
#else
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const std::string path = (folder / "presence-bench.rdh").string();
  vmzim::platform::FileSystem& files = vmzim::platform::SystemFiles();
  files.RemoveFile(path);
  if (files.ReplaceContent(path, std::string(2358, '\0')) != 0) {
    std::fprintf(stderr, "cannot make %s\n", path.c_str());
    return 1;
  }
  int status = 0;
  {
    vmzim::platform::OpenFile file;
    if (files.OpenExclusive(path, file) != 0) {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      return 1;
    }
    const double searched = MedianMicroseconds([&] { return SearchedName(path); });
    const double identity = MedianMicroseconds([&] { return files.StillNames(path, *file); });
    const double lookup = MedianMicroseconds([&] { return files.PathExists(path); });
    std::printf("presence check, microseconds per call (median of %d rounds of %d):\n", kRounds,
                kCallsPerRound);
    std::printf("  directory search (before)       %9.2f\n", searched);
    std::printf("  identity of the name (now)      %9.2f   %.2f of before\n", identity,
                identity / searched);
    std::printf("  attribute lookup of the name    %9.2f   %.2f of before\n", lookup,
                lookup / searched);
    if (identity <= 0 || searched <= 0) status = 1;
  }
  files.RemoveFile(path);
  return status;
}
