// The names of the temporary files that a replacement or a new file is
// built under: the target's name, a mark and six characters of the
// system's choice, in the target's folder. Shared by both implementations
// and by the in-memory files, so that each recognises the others' leftovers.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vmzim::platform {

inline constexpr std::string_view kTemporaryMark = ".~rdh-";
inline constexpr std::size_t kTemporarySuffixLength = 6;

// target followed by the mark; the six characters come after it.
std::string TemporaryPrefixFor(const std::string& target);

// True when name (a file name without folder) is a temporary name of the
// file named targetName.
bool IsTemporaryNameFor(std::string_view targetName, std::string_view name) noexcept;

}  // namespace vmzim::platform
