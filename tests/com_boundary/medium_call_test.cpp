// One interface method as one guarded call of the medium: what the host's
// out-parameter holds after success and failure, and what the medium
// receives for the host's strings.
#include <gtest/gtest.h>

#include "com/medium_call.h"
#include "com_boundary/boundary_fixture.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

namespace test {
namespace {

using namespace std::string_view_literals;

// A pointer value that no call leaves behind: shows that the out-parameter
// was written.
BSTR NotWritten() {
  static OLECHAR units[] = {u'x', 0};
  return units;
}

TEST_F(BoundaryTest, NullOutPointerIsRefusedBeforeTheMediumRuns) {
  SecurityMedium medium(SystemEnvironment());
  HostString name(u"SignatureMode"sv);
  HostString mode(u"ISO9796"sv);
  EXPECT_EQ(CallMedium(CLSID_ZIMSecurityRDH, medium, &SecurityMedium::GetParameter, name.get(),
                       static_cast<BSTR*>(nullptr)),
            E_POINTER);
  EXPECT_EQ(CallMedium(CLSID_ZIMSecurityRDH, medium, &SecurityMedium::KeyAttribute,
                       LONG{vmzim::kUserCipherKey}, LONG{vmzim::kStatusAttribute},
                       static_cast<BSTR*>(nullptr)),
            E_POINTER);
  EXPECT_EQ(CallMedium(CLSID_ZIMSecurityRDH, medium, &SecurityMedium::VerifySignature,
                       LONG{vmzim::kBankSignatureKey}, name.get(), name.get(),
                       static_cast<VARIANT_BOOL*>(nullptr)),
            E_POINTER);
  EXPECT_TRUE(TakeThreadError().present) << "E_POINTER is reported like any failure";
}

TEST_F(BoundaryTest, OutParametersAreClearedOnFailureAndSetOnSuccess) {
  SecurityMedium medium(SystemEnvironment());  // not authenticated: every gated method fails
  HostString digest(u"0123456789ABCDEF0123456789ABCDEF01234567"sv);

  BSTR signature = NotWritten();
  EXPECT_EQ(CallMedium(CLSID_ZIMSecurityRDH, medium, &SecurityMedium::SignMessageDigest,
                       LONG{vmzim::kUserSignatureKey}, digest.get(), &signature),
            E_UNEXPECTED);
  EXPECT_EQ(signature, nullptr);

  VARIANT_BOOL good = 1;
  EXPECT_EQ(CallMedium(CLSID_ZIMSecurityRDH, medium, &SecurityMedium::VerifySignature,
                       LONG{vmzim::kBankSignatureKey}, digest.get(), digest.get(), &good),
            E_UNEXPECTED);
  EXPECT_EQ(good, VARIANT_FALSE);

  HostString name(u"SignatureMode"sv);
  BSTR mode = NotWritten();
  EXPECT_EQ(
      CallMedium(CLSID_ZIMSecurityRDH, medium, &SecurityMedium::GetParameter, name.get(), &mode),
      S_OK);
  HostString received(mode);  // the host owns the answer
  EXPECT_EQ(received.View(), u"RSA");
  EXPECT_FALSE(TakeThreadError().present);
}

// What the operation receives for the host's strings: a null BSTR stays
// null, an empty one is an empty, non-null string, and the units of any
// other are kept exactly, a zero unit inside too.
TEST_F(BoundaryTest, HostStringsArriveWithNullAndEmptyApart) {
  HostString empty(u""sv);
  HostString inner(u"A\0B"sv);

  EXPECT_TRUE(medium_call::FromHost<const WideString&>(static_cast<BSTR>(nullptr)).IsNull());
  const WideString fromEmpty = medium_call::FromHost<const WideString&>(empty.get());
  EXPECT_FALSE(fromEmpty.IsNull());
  EXPECT_EQ(fromEmpty.Length(), 0u);
  EXPECT_EQ(medium_call::FromHost<const WideString&>(inner.get()).View(), u"A\0B"sv);
}

}  // namespace
}  // namespace test
