// The names of temporary files beside a target: the target's name, a mark
// and six letters or digits of the system's choice, in the target's folder
// (a claim), optionally followed by a tail that begins with "." (a name
// such as "keys.rdh.~rdh-a1b2c3.rdh", for a file that must end in an
// extension of its own). Everything named after a claim belongs to whoever
// holds the claim open: the clean-up of a target removes a claim and its
// tails only when nobody holds the claim (its maker was killed). A
// temporary file without a tail is its own claim. Shared by both
// implementations and by the in-memory files, so that each recognises the
// others' leftovers.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vmzim::platform {

inline constexpr std::string_view kTemporaryMark = ".~rdh-";
inline constexpr std::size_t kTemporarySuffixLength = 6;
// How much longer than its target's name a claim's name is.
inline constexpr std::size_t kTemporaryClaimLength = kTemporaryMark.size() + kTemporarySuffixLength;

// target followed by the mark; the six characters come after it.
std::string TemporaryPrefixFor(const std::string& target);

// The length of the claim's name at the start of name (a file name without
// folder) when name is a temporary name of the file named targetName, the
// claim itself or a claim with a tail; 0 when it is none.
std::size_t TemporaryClaimLength(std::string_view targetName, std::string_view name) noexcept;

// True when name is a temporary name of the file named targetName, with or
// without a tail.
bool IsTemporaryNameFor(std::string_view targetName, std::string_view name) noexcept;

}  // namespace vmzim::platform
