// Tasks on whole key files that several commands (and the demo) share.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "component_loader.h"
#include "facts/media_identifier.h"
#include "medium_client.h"
#include "secret_text.h"

namespace rdhtool {

// The longest path the component keeps for a new native key file; a longer
// one would be cut, and the file made under another name.
inline constexpr std::size_t kMaxNewKeyFilePath = vmzim::facts::kMaxNewKeyFilePath;

// Refuses a target for a new native key file: one without an extension
// beginning with ".rd", one with "?" in it (the rest would be read as a
// query), one longer than the component keeps, one whose folder does not
// exist (exit code 3), and one that exists. Throws UsageError or ToolFailure.
void CheckNewNativeKeyFilePath(const std::string& path);
// The same checks for a new standard key file, which needs no extension.
void CheckNewStandardKeyFilePath(const std::string& path);

// Copies the current contact of the authenticated medium into a new native
// key file at path. The copy is made under a temporary name in path's
// folder; with a non-empty newPassphrase it is protected by it, otherwise it
// keeps the passphrase of the source; then finish (when given) runs on the
// copy, the medium is released, and only then is the finished file moved to
// path, never replacing a file. Whatever fails, or wherever the process
// dies, path is either missing or the finished file: the temporary file is
// removed on failure, and one that a killed run left is removed by the next
// run in that folder. The medium is released in any case.
void WriteNewNativeKeyFile(std::unique_ptr<MediumClient> medium, const std::string& path,
                           const SecretText& newPassphrase,
                           const std::function<void(MediumClient&)>& finish = {});

// Runs use on a temporary native copy of the authenticated medium's current
// contact, made beside path (the key file's own path) under the medium's
// passphrase, and removes the copy afterwards, whatever happens (after a
// kill, the next run in that folder removes it). The medium continues on
// the copy, so use may change it freely; the key file is not changed. The
// medium is released in any case.
void WithTemporaryNativeCopy(std::unique_ptr<MediumClient> medium, const std::string& path,
                             const std::function<void(MediumClient&)>& use);

// Copies every contact of the authenticated medium into a new standard key
// file at path with a header of profile (2 or 10), as WriteNewNativeKeyFile
// does: under a temporary name first, protected by newPassphrase when it is
// not empty, moved to path only when finished. The medium is released.
void WriteNewStandardKeyFile(std::unique_ptr<MediumClient> medium, const std::string& path,
                             int profile, const SecretText& newPassphrase);

// Makes a new native key file at path protected by passphrase, without
// contact data; finish runs on it before it gets its name (the tool's create
// generates the user keys there). The interface makes a native file only as
// a copy of an open key file, so an empty INI key file (a temporary file of
// the tool in the same folder) is opened and copied.
void CreateNativeKeyFile(Component& component, const std::string& path,
                         const SecretText& passphrase,
                         const std::function<void(MediumClient&)>& finish = {});

}  // namespace rdhtool
