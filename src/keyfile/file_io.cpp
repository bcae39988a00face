#include "keyfile/file_io.h"

#include <cstring>

#include "support/errors.h"

namespace {

platform::RandomAccessFile& Open(platform::RandomAccessFile* file) {
  if (file == nullptr) ThrowWin32(win32::kInvalidHandle);
  return *file;
}

}  // namespace

void ThrowIfWin32Error(platform::Win32Code code) {
  if (code != win32::kSuccess) ThrowWin32(code);
}

void ReadExactly(platform::RandomAccessFile* file, std::uint64_t offset, std::size_t count,
                 std::uint8_t* buffer) {
  std::memset(buffer, 0, count);
  std::size_t done = 0;
  ThrowIfWin32Error(Open(file).ReadAt(offset, buffer, count, done));
  if (done != count) ThrowWin32(win32::kReadFault);
}

void WriteExactly(platform::RandomAccessFile* file, std::uint64_t offset, std::size_t count,
                  const std::uint8_t* buffer) {
  std::size_t done = 0;
  ThrowIfWin32Error(Open(file).WriteAt(offset, buffer, count, done));
  if (done != count) ThrowWin32(win32::kWriteFault);
}

void FlushFile(platform::RandomAccessFile* file) { ThrowIfWin32Error(Open(file).Flush()); }

std::uint64_t FileSize(platform::RandomAccessFile* file) {
  std::uint64_t size = 0;
  ThrowIfWin32Error(Open(file).Size(size));
  return size;
}
