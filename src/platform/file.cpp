#include "platform/file.h"

namespace platform {

FileHandle::FileHandle(FileHandle&& other) noexcept : native_(other.native_) {
  other.native_ = kClosed;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.native_;
    other.native_ = kClosed;
  }
  return *this;
}

FileHandle::~FileHandle() { Close(); }

}  // namespace platform
