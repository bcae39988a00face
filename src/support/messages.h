// The message table as the component raises it: the shared facts'
// (facts/messages.h), named in support where the errors are made.
#pragma once
#include "facts/messages.h"

namespace vmzim::support {

using facts::MessageId;
using facts::MessageText;
namespace diagnostic = facts::diagnostic;

}  // namespace vmzim::support
