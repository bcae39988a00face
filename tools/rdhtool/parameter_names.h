// The parameter names of the interface, as the tool lists and checks them.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "facts/parameters.h"
#include "medium_client.h"

namespace rdhtool {

// name, contactValue (a value of the key file's current contact) and
// nativeWidth (characters a native key file keeps; 0: not stored as text).
using ParameterName = vmzim::facts::ParameterFact;

// Every parameter, in the order info shows them: the contact's values first.
std::span<const ParameterName> AllParameters() noexcept;
// The entry of a name (case counting), or null.
const ParameterName* FindParameter(std::u16string_view name) noexcept;
// The entry of a name when case is ignored, or null: for a hint.
const ParameterName* FindParameterIgnoringCase(std::u16string_view name) noexcept;

// A parameter's value as the tool shows it, in UTF-8: the component counts
// ContactIndex from 0 when it is read and from 1 when it is written; the tool
// counts from 1 both ways.
std::string ShownParameter(MediumClient& medium, std::u16string_view name);

}  // namespace rdhtool
