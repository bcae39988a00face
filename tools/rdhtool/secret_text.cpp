#include "secret_text.h"

#include "text_codec.h"

namespace rdhtool {

void SecretText::AssignUtf8(std::string_view utf8) {
  Clear();
  // A UTF-8 text never has more UTF-16 units than bytes, and SecretBytes holds
  // at most kCapacity bytes, so the reserved buffer is never outgrown.
  AppendUtf8AsUtf16(utf8, units_, kCapacity);
}

void SecretText::Assign(std::u16string_view units) {
  Clear();
  units_.append(units.substr(0, kCapacity));
}

}  // namespace rdhtool
