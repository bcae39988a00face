// Positioned I/O on a key file, where the platform's Win32 codes become
// vmCOM errors: a failing call throws HRESULT_FROM_WIN32 of its code, and a
// closed file (null) fails as a closed handle does (ERROR_INVALID_HANDLE).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/file.h"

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
