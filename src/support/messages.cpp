/*
 * Holds the message table, generated by expanding the included list into id and text pairs, and
 * finds texts in it by id.
 */
#include "support/messages.h"

namespace vmzim::support {

namespace {

struct MessageEntry {
  int id;
  const char* text;  // Windows-1252
};

constexpr MessageEntry kMessages[] = {
#define VMZIM_MESSAGE(id, text) {id, text},
#include "support/message_texts.inc"
#undef VMZIM_MESSAGE
};

}  // namespace

const char* MessageText(int id) noexcept {
  // A linear search: the first entry with the id wins, and an unknown id gives null, which callers
  // must check.
  for (const MessageEntry& entry : kMessages) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

}  // namespace vmzim::support
