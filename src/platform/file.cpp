#include "platform/file.h"

#include <atomic>

#include "platform/temporary_name.h"

namespace platform {

namespace {

std::atomic<IoObserver> ioObserver{nullptr};

}  // namespace

void SetIoObserver(IoObserver observer) noexcept { ioObserver.store(observer); }

void ObserveIoStep(IoStep step) noexcept {
  if (const IoObserver observer = ioObserver.load(); observer != nullptr) observer(step);
}

std::string TemporaryPrefixFor(const std::string& target) {
  return target + std::string(kTemporaryMark);
}

bool IsTemporaryNameFor(std::string_view targetName, std::string_view name) noexcept {
  const std::size_t prefix = targetName.size() + kTemporaryMark.size();
  return name.size() == prefix + kTemporarySuffixLength && name.substr(0, targetName.size()) == targetName &&
         name.substr(targetName.size(), kTemporaryMark.size()) == kTemporaryMark;
}

}  // namespace platform
