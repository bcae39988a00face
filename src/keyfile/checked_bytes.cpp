/*
 * Turns a base and an offset into a pointer or a number, but only once Fits has accepted the
 * range.
 */
#include "keyfile/checked_bytes.h"

#include "support/errors.h"

namespace vmzim::keyfile {

const std::uint8_t* CheckedBytes::Range(std::size_t base, std::size_t offset,
                                        std::size_t length) const {
  if (!Fits(base, offset, length)) support::ThrowDamagedFile();
  return data_ + base + offset;
}

std::uint16_t CheckedBytes::BigEndian16(std::size_t base, std::size_t offset) const {
  const std::uint8_t* bytes = Range(base, offset, 2);
  // The high byte comes first: 0x03 0xA8 gives 0x03A8, which is 936.
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace vmzim::keyfile
