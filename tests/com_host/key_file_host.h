// A native key file made through the interface itself, once per process:
// an INI key file "[RDH]" is authenticated, saved as a native file by
// writing SecurityMediaID, given user keys and a passphrase. Tests work on
// copies of it.
#pragma once
#include <string>

// The folder of this process's key files; its path is all lower case,
// since writing SecurityMediaID lowers the path it creates.
const std::string& KeyFolder();

// The template key file, or an empty path with the reason in failure.
const std::string& TemplateKeyFile(std::string& failure);

// A fresh copy of the template under a new name in the key folder.
std::string CopyOfTemplate(const std::string& name);

inline constexpr char16_t kPassphrase[] = u"Geheim-1";
