/*
 * Finds the end of a segment and splits a segment into addressable elements. ScanHbciSegment only
 * walks the syntax and stores nothing, while the HbciSegment constructor copies the unescaped
 * values into one buffer and records where each element lies. Text and Integer then look up a span
 * through Element, which maps (d, g) to an index in groups_.
 */
#include "keyfile/hbci_segment.h"

#include <limits>

#include "support/errors.h"

namespace vmzim::keyfile {

namespace {

constexpr std::uint8_t kDataElementSeparator = '+';
constexpr std::uint8_t kGroupElementSeparator = ':';
constexpr std::uint8_t kSegmentEnd = '\'';
constexpr std::uint8_t kEscape = '?';
constexpr std::uint8_t kBinaryMark = '@';
constexpr std::uint64_t kMaxBinaryLength = 4294967295u;

bool IsDigit(std::uint8_t b) noexcept { return b >= '0' && b <= '9'; }

}  // namespace

// A byte-wise state machine. For @2@'+' the two bytes after the second @ are counted off as data,
// so only the last quote ends the segment and the result is 6. An escape or binary data cut off by
// the end still returns the length; the constructor is what rejects those.
std::size_t ScanHbciSegment(const std::uint8_t* bytes, std::size_t length) noexcept {
  enum class State { Normal, BinaryLength, BinaryData };
  State state = State::Normal;
  std::uint64_t binaryLength = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    switch (state) {
      case State::Normal:
        if (b == kSegmentEnd) return i + 1;
        if (b == kEscape) {
          ++i;  // the next byte is ordinary
        } else if (b == kBinaryMark) {
          state = State::BinaryLength;
          binaryLength = 0;
        }
        break;
      case State::BinaryLength:
        if (IsDigit(b)) {
          binaryLength = binaryLength * 10 + (b - '0');
          if (binaryLength > kMaxBinaryLength) return 0;
        } else if (b == kBinaryMark) {
          // A zero length skips BinaryData, where the decrement would wrap round and swallow the
          // rest.
          state = binaryLength == 0 ? State::Normal : State::BinaryData;
        } else {
          return 0;
        }
        break;
      case State::BinaryData:
        if (--binaryLength == 0) state = State::Normal;
        break;
    }
  }
  return length;
}

// Unescaping never lengthens the input, so length bytes are enough for all values. The input
// A:B+C' gives the groups A, B, C and the data starts 0 and 2.
HbciSegment::HbciSegment(const std::uint8_t* bytes, std::size_t length) : values_(length) {
  std::size_t written = 0;
  groups_.push_back(Span{});
  dataStarts_.push_back(0);
  auto append = [&](const std::uint8_t* from, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) values_[written + k] = from[k];
    written += n;
    groups_.back().length += n;
  };

  std::size_t i = 0;
  bool ended = false;
  while (i < length && !ended) {
    const std::uint8_t b = bytes[i];
    if (b == kSegmentEnd) {
      ended = true;
      ++i;
    } else if (b == kDataElementSeparator) {
      // Taken before the push below, so it is the index of the new data element's first group.
      dataStarts_.push_back(groups_.size());
      groups_.push_back(Span{written, 0});
      ++i;
    } else if (b == kGroupElementSeparator) {
      groups_.push_back(Span{written, 0});
      ++i;
    } else if (b == kEscape) {
      if (length - i < 2) support::ThrowDamagedFile();
      append(bytes + i + 1, 1);
      i += 2;
    } else if (b == kBinaryMark) {
      std::size_t j = i + 1;
      std::uint64_t n = 0;
      while (j < length && IsDigit(bytes[j])) {
        n = n * 10 + (bytes[j] - '0');
        // Stopping here also keeps n small enough that the next multiplication cannot overflow.
        if (n > length) support::ThrowDamagedFile();
        ++j;
      }
      if (j == length || bytes[j] != kBinaryMark) support::ThrowDamagedFile();
      ++j;
      if (n > length - j) support::ThrowDamagedFile();
      append(bytes + j, static_cast<std::size_t>(n));
      i = j + static_cast<std::size_t>(n);
    } else {
      append(bytes + i, 1);
      ++i;
    }
  }
  // The loop stops short of the length only after a segment end, so a difference means trailing
  // bytes.
  if (i != length) support::ThrowDamagedFile();
}

const HbciSegment::Span* HbciSegment::Element(std::size_t d, std::size_t g) const noexcept {
  if (d == 0 || g == 0 || d > dataStarts_.size()) return nullptr;
  const std::size_t first = dataStarts_[d - 1];
  // The last data element has no successor, so it runs to the end of groups_.
  const std::size_t end = d < dataStarts_.size() ? dataStarts_[d] : groups_.size();
  if (g > end - first) return nullptr;
  return &groups_[first + g - 1];
}

support::WideString HbciSegment::Text(std::size_t d, std::size_t g) const {
  const Span* span = Element(d, g);
  if (span == nullptr || span->length == 0) return support::WideString();
  return support::WidenLatin1(reinterpret_cast<const char*>(values_.data() + span->offset),
                              span->length);
}

std::int32_t HbciSegment::Integer(std::size_t d, std::size_t g) const {
  const Span* span = Element(d, g);
  if (span == nullptr) return 0;
  std::int64_t value = 0;
  for (std::size_t k = 0; k < span->length; ++k) {
    const std::uint8_t b = values_[span->offset + k];
    if (!IsDigit(b)) support::ThrowDamagedFile();
    value = value * 10 + (b - '0');
    // Checked after every digit, so the 64-bit value cannot overflow however many digits follow.
    if (value > std::numeric_limits<std::int32_t>::max()) support::ThrowDamagedFile();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace vmzim::keyfile
