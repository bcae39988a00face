#include "medium/security_medium.h"

#include "support/errors.h"

namespace vmzim::medium {

namespace {
constexpr std::u16string_view kDefaultSignatureMode = u"RSA";
}  // namespace

SecurityMedium::SecurityMedium(platform::Environment env)
    : env_(env), signatureMode_(support::Wide(kDefaultSignatureMode)) {}

// The key-file object goes first (members are destroyed in reverse order):
// it closes the key file and wipes the keys.
SecurityMedium::~SecurityMedium() = default;

// Only a successful Authenticate leaves a key file open, so an open key file
// is what being authenticated means.
keyfile::KeyFile& SecurityMedium::AuthenticatedKeyFile() {
  if (keyFile_ == nullptr) support::ThrowNotAuthenticated();
  return *keyFile_;
}

keyfile::KeyFile& SecurityMedium::OpenKeyFile() {
  if (keyFile_ == nullptr) support::ThrowHresult(E_UNEXPECTED);
  return *keyFile_;
}

}  // namespace vmzim::medium
