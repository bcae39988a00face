// The manual page rdhtool(1), made from the same tables as the tool's help
// (commands, options, exit codes), so the two cannot drift apart.
#pragma once
#include <string>

namespace rdhtool {

// The page in man(7) markup.
std::string ManPage();

}  // namespace rdhtool
