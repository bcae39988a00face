// A medium before authentication: its own parameters, the constants, and
// the authentication gate of the other operations.
#include <gtest/gtest.h>

#include <functional>

#include "key_file_fixtures.h"
#include "keyfile/key_file.h"
#include "medium_host.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

namespace {

// The cast turns the unsigned literal into a negative HRESULT, which is what FAILED looks for. The
// value equals E_UNEXPECTED, so the code alone does not tell a gated operation from a parameter
// that lacks its key file; the tests tell them apart by the error description.
constexpr HRESULT kNotAuthenticated = static_cast<HRESULT>(0x8000FFFF);

// A medium on files in memory that hold nothing: none of these reaches for
// a file.
class NewMedium : public ::testing::Test {
 protected:
  // Built afresh for each test and destroyed after the test body, so it outlives the hosts made
  // there on its Env().
  MemoryKeyFiles files_;
};

struct ReadCase {
  const char* what;
  // A view rather than a pointer, so that a name can carry a zero unit: the length 15 covers the
  // 13 letters of "SignatureMode", the zero and the "X", where a plain literal would end at the
  // zero.
  std::u16string_view name;
  HRESULT hr;
  const char16_t* text;  // nullptr: a null string
};

// Names the medium does not know succeed with a null string; the failing rows are those whose
// value would come from a key file.
const ReadCase kNewMediumReads[] = {
    {"procedure code", u"SecurityProcedureCode", S_OK, u"RDH"},
    {"procedure version", u"SecurityProcedureVersion", S_OK, u"1"},
    {"customer system status", u"CustomerSystemStatus", S_OK, u"1"},
    {"passphrase can change", u"CanChangePassphrase", S_OK, u"1"},
    {"signature mode default", u"SignatureMode", S_OK, u"RSA"},
    {"no user name yet", u"UserName", S_OK, nullptr},
    {"no identifier yet", u"SecurityMediaID", S_OK, nullptr},
    {"unlisted name", u"Colour", S_OK, nullptr},
    {"names count case", u"status", S_OK, nullptr},
    {"name ends at a zero unit", std::u16string_view(u"SignatureMode\0X", 15), S_OK, u"RSA"},
    {"status needs a key file", u"Status", E_UNEXPECTED, nullptr},
    {"contact field needs a key file", u"BankCode", E_UNEXPECTED, nullptr},
    {"contact index needs a key file", u"ContactIndex", E_UNEXPECTED, nullptr},
    {"capacity needs a key file", u"ContactCapacity", E_UNEXPECTED, nullptr},
};

TEST_F(NewMedium, ParametersReadAsWithoutKeyFile) {
  for (const ReadCase& c : kNewMediumReads) {
    // A new host for each row, so no row depends on what an earlier one left in the medium.
    MediumHost host(files_.Env());
    const Answer answer = host.Call(&SecurityMedium::GetParameter, c.name);
    EXPECT_EQ(answer.hr, c.hr) << c.what;
    if (c.text == nullptr) {
      // Asks for null itself, since an empty string would be a different answer to the host.
      EXPECT_FALSE(answer.text.has_value()) << c.what;
    } else {
      EXPECT_EQ(answer.text, std::u16string(c.text)) << c.what;
    }
    // Taking the information also removes it from the thread, so the next row starts without any.
    const ThreadError error = TakeThreadError();
    EXPECT_EQ(error.present, FAILED(c.hr)) << c.what;
    if (error.present) {
      // A failure without a message: the system's text, not message 1.
      EXPECT_NE(error.description, MessageDescription(MessageId::NotAuthenticated)) << c.what;
    }
  }
}

struct WriteCase {
  const char* what;
  std::u16string_view name;
  HRESULT hr;
};

// Writing a name that is not writable is ignored with S_OK, not refused.
const WriteCase kNewMediumWrites[] = {
    {"constant is unlisted for writing", u"SecurityProcedureCode", S_OK},
    {"capacity is unlisted for writing", u"ContactCapacity", S_OK},
    {"unlisted name", u"Colour", S_OK},
    {"status needs a key file", u"Status", E_UNEXPECTED},
    {"contact field needs a key file", u"CountryCode", E_UNEXPECTED},
    {"contact index needs a key file", u"ContactIndex", E_UNEXPECTED},
    {"new key file needs a key file", u"SecurityMediaID", E_UNEXPECTED},
};

TEST_F(NewMedium, ParameterWritesWithoutKeyFile) {
  for (const WriteCase& c : kNewMediumWrites) {
    MediumHost host(files_.Env());
    // The one value serves all rows. Its extension begins with "rd", as a copy's name must, so the
    // refusal of SecurityMediaID comes from the missing key file and not from the name.
    EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, c.name, u"1.rdh"), c.hr) << c.what;
    // Text gives a null string as the empty one, so this holds while no identifier is set.
    EXPECT_EQ(host.Text(u"SecurityMediaID"), u"") << c.what;
  }
}

TEST_F(NewMedium, KeepsItsOwnParametersAsWritten) {
  MediumHost host(files_.Env());
  EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, u"SignatureMode", u"any text"), S_OK);
  EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, u"UserName", u"4711"), S_OK);
  EXPECT_EQ(host.Text(u"SignatureMode"), u"any text");
  EXPECT_EQ(host.Text(u"UserName"), u"4711");
  EXPECT_EQ(host.Call(&SecurityMedium::PutParameter, u"UserName", nullptr), S_OK);
  // Read through Call because Text would not tell null from empty.
  EXPECT_FALSE(host.Call(&SecurityMedium::GetParameter, u"UserName").text.has_value());
}

// The operations differ in their results; Of reduces each to one Outcome, so a single loop can
// check them all.
struct GatedCase {
  const char* operation;
  std::function<Outcome(MediumHost&)> call;
};

const GatedCase kGatedOperations[] = {
    {"EncryptSessionKey",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::EncryptSessionKey, kBankCipherKey,
                        u"00112233445566778899AABBCCDDEEFF"));
     }},
    {"DecryptSessionKey",
     [](MediumHost& h) {
       // One byte is no full cryptogram, yet the answer expected is still that of the gate.
       return Of(h.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, u"00"));
     }},
    {"SignMessageDigest",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey,
                        u"0123456789ABCDEF0123456789ABCDEF01234567"));
     }},
    {"VerifySignature",
     [](MediumHost& h) {
       // Call starts the boolean at 1, so outCleared holds only if the operation's call really set
       // it to 0. A string result starts as null and merely has to stay so.
       return Of(h.Call(&SecurityMedium::VerifySignature, kBankSignatureKey,
                        u"0123456789ABCDEF0123456789ABCDEF01234567", u"00"));
     }},
    {"ImportPublicKey",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::ImportPublicKey, kBankCipherKey, 1, 1, u"AB", 0, u""));
     }},
    {"KeyAttribute",
     [](MediumHost& h) {
       return Of(h.Call(&SecurityMedium::KeyAttribute, kUserCipherKey, kStatusAttribute));
     }},
    {"GeneratePrivateKey",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::GeneratePrivateKey, kUserCipherKey)); }},
    {"ActivateKey",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::ActivateKey, kUserCipherKey)); }},
    {"ChangePassphrase",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::ChangePassphrase, u"new")); }},
    {"EraseKey",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::EraseKey, kUserCipherKey)); }},
    {"DeactivateKey",
     [](MediumHost& h) { return Of(h.Call(&SecurityMedium::DeactivateKey, kUserCipherKey)); }},
};

TEST_F(NewMedium, GatedOperationsReportNotAuthenticated) {
  for (const GatedCase& c : kGatedOperations) {
    MediumHost host(files_.Env());
    const Outcome result = c.call(host);
    EXPECT_EQ(result.hr, kNotAuthenticated) << c.operation;
    EXPECT_TRUE(result.outCleared) << c.operation;
    const ThreadError error = TakeThreadError();
    EXPECT_TRUE(error.present) << c.operation;
    // The description is what marks this failure as the gate's, given the shared HRESULT.
    EXPECT_EQ(error.description, MessageDescription(MessageId::NotAuthenticated)) << c.operation;
    EXPECT_EQ(error.source, ExpectedErrorSource()) << c.operation;
  }
}

TEST_F(NewMedium, NotAuthenticatedTextIsTheGermanMessage) {
  MediumHost host(files_.Env());
  EXPECT_EQ(host.Call(&SecurityMedium::EraseKey, kUserCipherKey), kNotAuthenticated);
  // Spelled out here because the comparison with MessageDescription above would follow any change
  // of the message table and not notice it.
  EXPECT_EQ(TakeThreadError().description,
            std::u16string(u"Das Sicherheitsmedium wurde noch nicht authentifiziert."));
}

TEST_F(NewMedium, SuccessAfterFailureLeavesNoErrorInformation) {
  MediumHost host(files_.Env());
  // The error information is deliberately not taken here: the next call has to clear it, and
  // taking it would make the last check pass regardless.
  EXPECT_EQ(host.Call(&SecurityMedium::ActivateKey, kUserCipherKey), kNotAuthenticated);
  EXPECT_EQ(host.Call(&SecurityMedium::GetParameter, u"SignatureMode").hr, S_OK);
  EXPECT_FALSE(TakeThreadError().present);
}

}  // namespace
