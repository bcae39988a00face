// One HBCI segment as the PSID key entries hold it: data elements separated
// by "+", group elements within a data element by ":", "?" making the next
// byte an ordinary character, "@n@" followed by n bytes of binary data, the
// segment ended by "'". Elements are addressed by (d, g), both counted from
// 1, the segment header being data element 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/secret_buffer.h"
#include "support/wide_string.h"

namespace vmzim::keyfile {

// The syntax scan of a key entry's segment bytes: the position right after
// the first "'" outside binary data and escapes, the length when the bytes
// hold no segment end, or 0 for bytes that break the syntax (a non-digit in
// a binary length, a binary length above 4,294,967,295). A segment is whole
// when the result equals the length.
std::size_t ScanHbciSegment(const std::uint8_t* bytes, std::size_t length) noexcept;

class HbciSegment {
 public:
  // Parses length bytes holding one segment; the end of the bytes ends a
  // segment without "'". Throws Error(E_FAIL, 12) for bytes that are no
  // segment: an escape or binary data cut off by the end, a binary length
  // that is not decimal, or bytes after the segment end. Keeps its own copy
  // of the element values, wiped when the segment is dropped.
  HbciSegment(const std::uint8_t* bytes, std::size_t length);

  // The element at (d, g) as text, byte for byte (WidenLatin1); an element
  // that is not there, or is empty, reads as null.
  support::WideString Text(std::size_t d, std::size_t g) const;
  // The element at (d, g) as a decimal integer; an empty or missing element
  // reads as 0. Throws Error(E_FAIL, 12) for anything but decimal digits and
  // for a value above 2,147,483,647.
  std::int32_t Integer(std::size_t d, std::size_t g) const;

 private:
  struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  const Span* Element(std::size_t d, std::size_t g) const noexcept;

  support::SecretBuffer values_;         // the element values, unescaped
  std::vector<Span> groups_;             // every group element, in order
  std::vector<std::size_t> dataStarts_;  // index in groups_ of each data element's first
};

}  // namespace vmzim::keyfile
