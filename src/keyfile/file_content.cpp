/*
 * Loads a key file into one buffer and hands out ranges of bytes from a view only after a bounds
 * check.
 */
#include "keyfile/file_content.h"

#include <limits>

#include "keyfile/file_io.h"
#include "support/errors.h"

SecretBuffer ReadWholeFile(platform::RandomAccessFile* file) {
  const std::uint64_t size = FileSize(file);
  // Tested on the 64-bit size, before the cast to std::size_t below could cut it short.
  if (size > std::numeric_limits<std::size_t>::max() / 2) ThrowWin32(win32::kNotEnoughMemory);
  SecretBuffer content;
  try {
    content = SecretBuffer(static_cast<std::size_t>(size));
  } catch (const vmCOM::Exception& e) {
    // The buffer fails with E_OUTOFMEMORY; a file too large for memory is
    // reported as the system reports it.
    if (e.hr != E_OUTOFMEMORY) throw;
    ThrowWin32(win32::kNotEnoughMemory);
  }
  std::size_t read = 0;
  while (read < content.size()) {
    std::size_t got = 0;
    ThrowIfWin32Error(file->ReadAt(read, content.data() + read, content.size() - read, got));
    // A read of zero bytes means the end of the file; without this exit the loop would never
    // finish.
    if (got == 0) break;
    read += got;
  }
  if (read < content.size()) return SecretBuffer(content.data(), read);
  return content;
}

const std::uint8_t* CheckedBytes::Range(std::size_t base, std::size_t offset,
                                        std::size_t length) const {
  // Must precede the pointer arithmetic; Fits subtracts instead of adding, so a huge offset cannot
  // wrap round.
  if (!Fits(base, offset, length)) ThrowDamagedFile();
  return data_ + base + offset;
}

std::uint16_t CheckedBytes::BigEndian16(std::size_t base, std::size_t offset) const {
  const std::uint8_t* bytes = Range(base, offset, 2);
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}
