// Tasks on whole key files that several commands (and the demo) share.
#pragma once
#include <string>
#include <string_view>

#include "component_loader.h"
#include "medium_client.h"
#include "secret_text.h"

namespace rdhtool {

// Refuses a target for a new native key file: one without an extension
// beginning with ".rd", one with "?" in it (the rest would be read as a
// query), and one that exists. Throws UsageError or ToolFailure.
void CheckNewNativeKeyFilePath(const std::string& path);

// Makes a new native key file at path without keys or contact data,
// protected by passphrase. The interface makes a native file only as a copy
// of an open key file, so an empty INI key file in a private temporary
// directory is opened and copied; the temporary file is removed on every
// path, and so is the new file when protecting it fails.
void CreateEmptyNativeKeyFile(Component& component, const std::string& path,
                              const SecretText& passphrase);

// Copies the current contact of the authenticated medium into a new native
// key file at path, which the medium then uses; with a non-empty
// newPassphrase the new file is protected by it, otherwise it keeps the
// passphrase of the source. The new file is removed when a step after its
// creation fails.
void SaveAsNativeKeyFile(std::unique_ptr<MediumClient>& medium, const std::string& path,
                         const SecretText* newPassphrase);

}  // namespace rdhtool
