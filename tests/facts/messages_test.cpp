#include "facts/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using vmzim::facts::kMessages;
using vmzim::facts::MessageId;
using vmzim::facts::MessageIdOfText;

// A message text as a host reads it from the error information: each
// Windows-1252 character of the table is the same UTF-16 code point.
std::u16string AsHostReadsIt(std::string_view windows1252) {
  std::u16string text;
  for (const char c : windows1252) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  return text;
}

TEST(MessageIdOfText, TellsEveryMessageByItsWholeText) {
  for (const auto& entry : kMessages) {
    const std::u16string text = AsHostReadsIt(entry.text);
    ASSERT_TRUE(MessageIdOfText(text).has_value()) << entry.id;
    EXPECT_EQ(static_cast<int>(*MessageIdOfText(text)), entry.id);
    EXPECT_EQ(static_cast<int>(*MessageIdOfText(text + u"\r\n")), entry.id)
        << "a line end after the text is no other text";
  }
}

TEST(MessageIdOfText, APartOrAnExtensionOfATextIsNoMessage) {
  const std::u16string wrong = AsHostReadsIt(vmzim::facts::MessageText(MessageId::WrongPassphrase));
  for (const std::u16string& text : {wrong.substr(0, wrong.size() - 1), wrong.substr(1),
                                     u"x" + wrong, wrong + u" (2)", std::u16string()}) {
    EXPECT_FALSE(MessageIdOfText(text).has_value()) << text.size();
  }
}

}  // namespace
