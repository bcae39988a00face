// The security media identifier as the medium reads it: the grammar is the
// shared facts' (facts/media_identifier.h); here only the narrow form that
// the grammar works on.
#pragma once
#include <string>

#include "facts/media_identifier.h"
#include "support/wide_string.h"

namespace vmzim::medium {

using facts::EqualIgnoringAsciiCase;
using facts::ExtensionOfFileName;
using facts::FileNameOfPath;
using facts::IdentifierPath;
using facts::kMaxMediaIdentifierLength;
using facts::LowerAsciiLetter;
using facts::QueryContactIndex;
using facts::QueryValue;
using facts::UserNameFromIdentifier;

// The narrow form of an identifier or path: the low byte of each unit, up to
// the first zero unit (the text as the file system sees it).
std::string NarrowPathText(const support::WideString& text);

}  // namespace vmzim::medium
