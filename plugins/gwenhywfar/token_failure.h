// How the plugin fails inside: a TokenFailure carries the Gwenhywfar error
// code that the token callback returns and an English sentence for the
// host's log. The callbacks catch it at their boundary (token.cpp); nothing
// secret is ever part of the sentence.
#pragma once
#include <stdexcept>
#include <string>

#include "gwen_api.h"

namespace vmzim::gwen {

class TokenFailure : public std::runtime_error {
 public:
  TokenFailure(int gwenError, const std::string& sentence)
      : std::runtime_error(sentence), gwenError_(gwenError) {}
  int GwenError() const noexcept { return gwenError_; }

 private:
  int gwenError_;
};

}  // namespace vmzim::gwen
