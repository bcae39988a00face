// The signature counters of one key file. The component stores none, and a
// bank refuses a signature whose counter it has seen, so the plugin keeps
// them in a small file beside the key file: KEYFILE.signature-counter, one
// line per contact,
//
//   NEXT BANKCODE USERID
//
// NEXT the counter of the contact's next signature (decimal, 1 to
// 4294967295), BANKCODE and USERID the contact's values with every byte
// outside '!' to '~' and '%' written as %XX; lines starting with '#' are
// comments. A contact without a line starts at 1.
//
// A counter never goes backwards: Reserve stores the counter after the one
// it hands out, on the medium (the whole file replaced under a temporary
// name, mode 0600, so it is the old or the new content also when the
// process dies), before the signature that uses it exists. A killed run
// skips a number at worst, never repeats one. A damaged file is an error,
// never a silent new start at 1.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/file.h"

namespace vmzim::gwen {

struct ContactName {
  std::string bankCode;  // the key file's bytes
  std::string userId;
  auto operator<=>(const ContactName&) const = default;
};

class SignatureCounters {
 public:
  // The counters of the key file at keyFilePath (the file name without any
  // query values), not read yet.
  SignatureCounters(platform::FileSystem& files, const std::string& keyFilePath);

  // Reads the counter file; a missing file holds no counter. Throws
  // TokenFailure: GWEN_ERROR_BAD_DATA for a damaged file, GWEN_ERROR_IO when
  // it cannot be read.
  void Load();

  // The counter of the contact's next signature.
  std::uint32_t Next(const ContactName& contact) const;

  // Hands out Next(contact) once the counter after it is stored. Throws
  // TokenFailure and changes nothing (in memory or on disk) when the store
  // fails or the counter is exhausted.
  std::uint32_t Reserve(const ContactName& contact);

  // Moves the contact's next counter up to next, stored at once. Throws
  // TokenFailure GWEN_ERROR_INVALID for a counter below Next(contact): a
  // counter never goes backwards.
  void Raise(const ContactName& contact, std::uint32_t next);

  const std::string& Path() const noexcept { return path_; }

  // The file's content for the counters; the parser of Load is its inverse.
  static std::string Format(const std::map<ContactName, std::uint32_t>& counters);
  // Parses content; false when it is damaged.
  static bool Parse(std::string_view content, std::map<ContactName, std::uint32_t>& counters);

 private:
  void Store(const ContactName& contact, std::uint32_t next);

  platform::FileSystem& files_;
  std::string path_;
  std::map<ContactName, std::uint32_t> counters_;
};

// The counter file's path for a key file's path.
std::string SignatureCounterPath(const std::string& keyFilePath);

}  // namespace vmzim::gwen
