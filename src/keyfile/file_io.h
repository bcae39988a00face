// Positioned I/O on a key file, where the platform's Win32 codes become
// vmCOM errors: a failing call throws HRESULT_FROM_WIN32 of its code, and a
// closed file (null) fails as a closed handle does (ERROR_INVALID_HANDLE).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "support/secret_buffer.h"

namespace vmzim::keyfile {

// Throws HRESULT_FROM_WIN32(code) for a failure; does nothing for 0.
void ThrowIfWin32Error(platform::Win32Code code);

// Zeroes count bytes of buffer and reads exactly count bytes at the
// absolute offset; fewer give HRESULT_FROM_WIN32(ERROR_READ_FAULT).
void ReadExactly(platform::RandomAccessFile* file, std::uint64_t offset, std::size_t count,
                 std::uint8_t* buffer);
// Writes exactly count bytes at the absolute offset; fewer give
// HRESULT_FROM_WIN32(ERROR_WRITE_FAULT).
void WriteExactly(platform::RandomAccessFile* file, std::uint64_t offset, std::size_t count,
                  const std::uint8_t* buffer);
// Returns once the file's data is on its medium.
void FlushFile(platform::RandomAccessFile* file);
std::uint64_t FileSize(platform::RandomAccessFile* file);

// The whole file from offset 0, in a buffer that is wiped when dropped. A
// failing size query or read throws the system error (HRESULT_FROM_WIN32);
// a size that cannot be held in memory throws
// HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY). A file that ends before its
// reported size gives the bytes actually read.
support::SecretBuffer ReadWholeFile(platform::RandomAccessFile* file);

}  // namespace vmzim::keyfile
