// The layout of a key file as the tool reports it: read from the file's
// first bytes, by the same signatures by which the component recognises it.
// The tool uses it to describe a file and to refuse, with an explanation,
// what a layout cannot keep; the component remains the judge of the file.
#pragma once
#include <string>
#include <string_view>

namespace rdhtool {

enum class KeyFileLayout { Native, Ini, Psid, Binary, Standard, Unrecognised, Unreadable };

// The path part of a security media identifier: the text before the first "?".
std::string MediaIdPath(std::string_view mediaId);

KeyFileLayout DetectLayout(const std::string& path);

// Refuses, before anything else happens, a key-file path that names a
// folder, a FIFO, a device or a socket (opening a FIFO would wait for a
// writer). A missing file passes: the component reports it. Throws
// ToolFailure with exit code 3.
void RequireKeyFilePath(const std::string& path);

// "native", "INI", "PSID", "binary", "standard", ...
std::string_view LayoutName(KeyFileLayout layout) noexcept;
// The profile that the header of a standard key file names (2 or 10), or 0
// for any other file.
int StandardProfileOf(const std::string& path);
// The layout's name with, for a standard key file, its profile: "standard
// RDH-10".
std::string LayoutTitle(KeyFileLayout layout, const std::string& path);
// What the component can do with a file of the layout, in a few words.
std::string_view LayoutAbilities(KeyFileLayout layout) noexcept;
// True for the layouts whose keys, status and passphrase cannot be changed.
bool IsReadOnlyLayout(KeyFileLayout layout) noexcept;
// True for the layouts protected by a passphrase (all but INI, and the
// files of no known layout, which the component refuses before reading).
bool LayoutTakesPassphrase(KeyFileLayout layout) noexcept;

// True when the file name of path has an extension that begins with ".rd"
// (any case), the condition for a new native key file.
bool HasNativeKeyFileExtension(std::string_view path) noexcept;

}  // namespace rdhtool
