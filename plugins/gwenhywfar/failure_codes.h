// What a failed call into the component means to Gwenhywfar: the message id
// that the component's description carries, and the Gwenhywfar error code
// and English sentence for an HRESULT and that id. A failure is classified
// by its message id, never by parts of its German text.
#pragma once
#include <string>
#include <string_view>

#include "vmzimrdh.h"

namespace vmzim::gwen {

// The id of the component message whose text description is, or 0 when it
// is none of them (a system text, an English diagnostic, nothing).
int MessageIdOf(std::u16string_view description) noexcept;

// The Gwenhywfar error code for a call that failed with hr and message id.
int GwenErrorFor(HRESULT hr, int messageId) noexcept;

// An English sentence for the failure, for the host's log.
std::string SentenceFor(HRESULT hr, int messageId);

}  // namespace vmzim::gwen
