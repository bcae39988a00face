/*
 * Wraps positioned file calls so that callers see exceptions instead of codes. Each function first
 * rejects a null file, then passes the returned code to ThrowIfWin32Error, and the exact variants
 * also compare the byte count. ReadWholeFile builds on FileSize and loops until the buffer is full
 * or the file ends.
 */
#include "keyfile/file_io.h"

#include <cstring>
#include <limits>

#include "support/errors.h"

namespace vmzim::keyfile {

namespace {

platform::RandomAccessFile& Open(platform::RandomAccessFile* file) {
  if (file == nullptr) support::ThrowWin32(platform::win32::kInvalidHandle);
  return *file;
}

}  // namespace

void ThrowIfWin32Error(platform::Win32Code code) {
  if (code != platform::win32::kSuccess) support::ThrowWin32(code);
}

void ReadExactly(platform::RandomAccessFile* file, std::uint64_t offset, std::size_t count,
                 std::uint8_t* buffer) {
  // Done before the file is checked, so the buffer is zeroed even when the call throws for a null
  // file.
  std::memset(buffer, 0, count);
  std::size_t done = 0;
  ThrowIfWin32Error(Open(file).ReadAt(offset, buffer, count, done));
  // A read can succeed and still deliver fewer bytes, so the count is checked apart from the code.
  if (done != count) support::ThrowWin32(platform::win32::kReadFault);
}

void WriteExactly(platform::RandomAccessFile* file, std::uint64_t offset, std::size_t count,
                  const std::uint8_t* buffer) {
  std::size_t done = 0;
  ThrowIfWin32Error(Open(file).WriteAt(offset, buffer, count, done));
  if (done != count) support::ThrowWin32(platform::win32::kWriteFault);
}

void FlushFile(platform::RandomAccessFile* file) { ThrowIfWin32Error(Open(file).Flush()); }

std::uint64_t FileSize(platform::RandomAccessFile* file) {
  std::uint64_t size = 0;
  ThrowIfWin32Error(Open(file).Size(size));
  return size;
}

support::SecretBuffer ReadWholeFile(platform::RandomAccessFile* file) {
  const std::uint64_t size = FileSize(file);
  if (size > std::numeric_limits<std::size_t>::max() / 2)
    support::ThrowWin32(platform::win32::kNotEnoughMemory);
  support::SecretBuffer content;
  try {
    content = support::SecretBuffer(static_cast<std::size_t>(size));
  } catch (const vmCOM::Exception& e) {
    // The buffer fails with E_OUTOFMEMORY; a file too large for memory is
    // reported as the system reports it.
    if (e.hr != E_OUTOFMEMORY) throw;
    support::ThrowWin32(platform::win32::kNotEnoughMemory);
  }
  std::size_t read = 0;
  while (read < content.size()) {
    std::size_t got = 0;
    // The file can be used directly here because FileSize has already thrown for null. Each pass
    // continues where the last one stopped.
    ThrowIfWin32Error(file->ReadAt(read, content.data() + read, content.size() - read, got));
    if (got == 0) break;
    read += got;
  }
  // The file ended early: the result is cut to the bytes read, so its size() never counts unread
  // ones.
  if (read < content.size()) return support::SecretBuffer(content.data(), read);
  return content;
}

}  // namespace vmzim::keyfile
