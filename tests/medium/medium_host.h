// Drives a SecurityMedium as a host does, through the component's own
// method boundary: strings go in as BSTRs the host made and come out as
// BSTRs the host frees; after a failed call the thread's error information
// is read the way a host reads it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/medium_call.h"
#include "medium/security_medium.h"
#include "com_runtime/com_types.h"
#include "platform/environment.h"
#include "support/messages.h"

// The key attribute ids of the host header (kStatusAttribute, ...).
using enum vmzim::KeyAttributeId;

// A BSTR made by the host, freed when it goes out of scope; nullptr stands
// for a null BSTR, any text (the empty one too) for a non-null one.
class HostString {
 public:
  HostString(std::nullptr_t) noexcept {}
  HostString(const char16_t* text);
  HostString(std::u16string_view text);
  HostString(const std::u16string& text) : HostString(std::u16string_view(text)) {}
  HostString(HostString&& other) noexcept : bstr_(std::exchange(other.bstr_, nullptr)) {}
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;
  ~HostString();
  BSTR get() const noexcept { return bstr_; }

 private:
  BSTR bstr_ = nullptr;
};

// An out-string the host received: its text, or nullopt for a null BSTR.
using HostText = std::optional<std::u16string>;
// Takes an out-string the host received, freeing it.
HostText Receive(BSTR& received);

struct Answer {
  HRESULT hr;
  HostText text;
};

struct BoolAnswer {
  HRESULT hr;
  VARIANT_BOOL good;
};

// What a call left: its HRESULT and whether its out-value (if any) kept the
// null or 0 that the call cleared it to.
struct Outcome {
  HRESULT hr;
  bool outCleared;
};
inline Outcome Of(const Answer& a) { return {a.hr, !a.text.has_value()}; }
inline Outcome Of(const BoolAnswer& a) { return {a.hr, a.good == 0}; }
inline Outcome Of(HRESULT hr) { return {hr, true}; }

// The thread's error information after a call (taken from the thread).
struct ThreadError {
  bool present = false;
  HostText description;
  HostText source;
};
ThreadError TakeThreadError();
// The source that error information of the component names, where the
// platform knows the class's ProgID.
HostText ExpectedErrorSource();

// The texts a host sees.
std::u16string MessageDescription(vmzim::support::MessageId id);
std::u16string DiagnosticDescription(const char* text);

// Narrow (ASCII) paths and UTF-16 identifiers.
std::u16string Widen(std::string_view ascii);

// A host's argument for Call: a string becomes a BSTR the host made
// (nullptr a null one), a number stays a LONG.
inline HostString HostArgument(std::nullptr_t) { return HostString(nullptr); }
inline HostString HostArgument(const char16_t* text) { return HostString(text); }
inline HostString HostArgument(std::u16string_view text) { return HostString(text); }
inline HostString HostArgument(const std::u16string& text) { return HostString(text); }
inline const HostString& HostArgument(const HostString& text) { return text; }
template <typename Number>
requires std::is_integral_v<Number> || std::is_enum_v<Number> LONG HostArgument(Number value) {
  return static_cast<LONG>(value);
}
inline BSTR HostValue(const HostString& text) { return text.get(); }
inline LONG HostValue(LONG value) { return value; }

class MediumHost {
 public:
  // A medium on env: files in memory (MemoryKeyFiles) where a test needs no
  // real file system, the system's (SystemEnvironment) where it does.
  explicit MediumHost(vmzim::platform::Environment env)
      : env_(env), medium_(std::make_unique<vmzim::medium::SecurityMedium>(env)) {}

  // Runs one operation of the medium as the interface method does (the
  // component's own boundary, with the class of ZIMSecurityRDH), the
  // arguments made as a host makes them: an operation with a string result
  // answers an Answer, one with a boolean a BoolAnswer, any other its
  // HRESULT.
  template <typename Result, typename... Parameters, typename... Arguments>
  auto Call(Result (vmzim::medium::SecurityMedium::*operation)(Parameters...),
            const Arguments&... arguments) {
    if constexpr (std::is_void_v<Result>) {
      return vmzim::com::CallMedium(CLSID_ZIMSecurityRDH, *medium_, operation,
                                    HostValue(HostArgument(arguments))...);
    } else if constexpr (std::is_same_v<Result, bool>) {
      VARIANT_BOOL good = 1;  // not a value the medium gives: shows that it was set
      const HRESULT hr = vmzim::com::CallMedium(CLSID_ZIMSecurityRDH, *medium_, operation,
                                                HostValue(HostArgument(arguments))..., &good);
      return BoolAnswer{hr, good};
    } else {
      BSTR out = nullptr;
      const HRESULT hr = vmzim::com::CallMedium(CLSID_ZIMSecurityRDH, *medium_, operation,
                                                HostValue(HostArgument(arguments))..., &out);
      return Answer{hr, Receive(out)};
    }
  }

  HRESULT AuthenticateFile(std::string_view path, const HostString& passphrase);
  // Parameter text, failing the test on an error.
  std::u16string Text(std::u16string_view name);
  // Key attribute text, failing the test on an error.
  std::u16string Attribute(LONG keyId, LONG attributeId);

  // Destroys the medium, as the host's last Release does (closing its key
  // file), and goes on with a new one.
  void Restart();

  // The files the medium works on.
  vmzim::platform::FileSystem& Files() const noexcept { return env_.files; }

 private:
  vmzim::platform::Environment env_;
  std::unique_ptr<vmzim::medium::SecurityMedium> medium_;
};

// The identifier of a file, as a host passes it.
std::u16string IdentifierOf(std::string_view path);

// A scratch directory on disk, removed with its files at the end of the
// test, for the tests that need the system's files.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  std::string File(std::string_view name) const { return (path_ / std::string(name)).string(); }

 private:
  std::filesystem::path path_;
};

void WriteFileBytes(const std::string& file, const std::vector<std::uint8_t>& bytes);
