// The language the tool asks its questions in: English, or German with
// --lang de or a German locale (the failure messages follow the same
// choice). Chosen once, when the tool starts.
#pragma once
#include <string>
#include <string_view>

#include "failure.h"
#include "medium_client.h"

namespace rdhtool {

void UseLanguage(MessageLanguage language) noexcept;
MessageLanguage ToolLanguage() noexcept;

// The text in the tool's language.
std::string Said(std::string_view english, std::string_view german);

// True for an answer that means yes: "y" or "yes", and in German also "j"
// or "ja" (any case).
bool MeansYes(std::string_view answer) noexcept;
// " [y/N] ", or " [j/N] " in German.
std::string_view YesNoHint() noexcept;

// A key as a question names it: "key 129 (user signature key), number 1,
// version 1", or "Schlüssel 129 (Signierschlüssel des Benutzers), Nummer 1,
// Version 1".
std::string SpokenKeyIdentity(const KeyInfo& key);
// "key 129 (user signature key)" and "active", in the tool's language.
std::string SpokenKeyLabel(LONG keyId);
std::string SpokenStatus(long status);

}  // namespace rdhtool
