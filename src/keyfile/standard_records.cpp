/*
 * Converts the bytes of a standard key file into an Image of plain values, and an Image back into
 * bytes. ParseImage walks the file with one Cursor, hands a nested cursor over each record's data
 * to the parser for its tag, and collects the raw bytes that the MAC covers. Writing runs the
 * other way: a ...Data function builds the contents in a buffer of its own, and PutRecord then
 * puts tag and length in front. Numbers are least significant byte first in the file and
 * big-endian in memory, so both directions reverse them. Whatever one side changes in field order
 * or width, the other must follow.
 */
#include "keyfile/standard_records.h"

#include <algorithm>

#include "keyfile/checked_bytes.h"
#include "keyfile/file_io.h"
#include "support/errors.h"

namespace vmzim::keyfile {

namespace standard_records {
namespace {

using namespace standard_layout;

// A cursor over one record's data, every read checked against its end.
class Cursor {
 public:
  // Holds the bytes by reference, so the CheckedBytes in ParseImage must outlive its cursors,
  // nested ones included. base is an offset in the whole file; positions count from it.
  Cursor(const CheckedBytes& bytes, std::size_t base, std::size_t size)
      : bytes_(bytes), base_(base), size_(size) {}

  bool AtEnd() const noexcept { return position_ == size_; }
  std::size_t Position() const noexcept { return position_; }

  const std::uint8_t* Take(std::size_t count) {
    // position_ never passes size_, so the subtraction cannot wrap, whereas position_ + count
    // could.
    if (count > size_ - position_) support::ThrowDamagedFile();
    const std::uint8_t* range = bytes_.Range(base_, position_, count);
    position_ += count;
    return range;
  }
  std::uint8_t Byte() { return *Take(1); }
  std::uint16_t Little16() {
    const std::uint8_t* b = Take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t Little32() {
    const std::uint8_t* b = Take(4);
    // Widened before the shift: a top byte of 0x80 or more shifted by 24 as an int would run into
    // the sign bit.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  // A number: its length, then its bytes least significant first; returned
  // big-endian.
  Bytes Number() {
    const std::size_t length = Little16();
    const std::uint8_t* b = Take(length);
    // The reversed range starts at b[length - 1]: 03 00 01 02 03 in the file gives 03 02 01. A
    // length of 0 gives an empty number.
    return Bytes(std::reverse_iterator(b + length), std::reverse_iterator(b));
  }
  // A record head inside this one: tag, and a cursor over its data.
  Cursor Record(std::uint16_t& tag) {
    tag = Little16();
    const std::size_t length = Little16();
    const std::size_t start = position_;
    // Checks that the data fits inside this record and steps over it in one go. With a head at
    // position 30 and a length of 26, the nested cursor covers 34 to 60 and this one goes on at
    // 60.
    Take(length);
    return Cursor(bytes_, base_ + start, length);
  }
  // Reads at a fixed offset without moving the cursor, as ByteAt and Little16At do; RequireEnd
  // therefore says nothing about fields read this way.
  std::string Text(TextSpan span) const {
    if (span.offset > size_ || span.width > size_ - span.offset) support::ThrowDamagedFile();
    return TrimmedText(bytes_.Range(base_, span.offset, span.width), span.width);
  }
  std::uint8_t ByteAt(std::size_t offset) const {
    if (offset >= size_) support::ThrowDamagedFile();
    return bytes_.Byte(base_, offset);
  }
  std::uint16_t Little16At(std::size_t offset) const {
    if (offset > size_ || 2 > size_ - offset) support::ThrowDamagedFile();
    const std::uint8_t* b = bytes_.Range(base_, offset, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  // Moves to an offset counted from the record's start, forwards only.
  void Skip(std::size_t to) {
    if (to < position_) support::ThrowDamagedFile();
    Take(to - position_);
  }
  void RequireEnd() const {
    if (!AtEnd()) support::ThrowDamagedFile();
  }

 private:
  const CheckedBytes& bytes_;
  std::size_t base_;
  std::size_t size_;
  std::size_t position_ = 0;
};

std::uint8_t KeyType(std::uint8_t type) {
  if (type != kSignatureKeyType && type != kCipherKeyType) support::ThrowDamagedFile();
  return type;
}

// The length decides the form: the shorter header has no profile field and keeps the default
// profile of Header, the longer one starts with it.
Header ParseHeader(Cursor data, std::size_t length) {
  Header header;
  if (length == kRdh10HeaderBytes) {
    header.profile = data.Little16();
    if (header.profile != kProfileRdh10) support::ThrowDamagedFile();
  } else if (length != kRdh2HeaderBytes) {
    support::ThrowDamagedFile();
  }
  header.version = data.Little16();
  const std::uint8_t* salt = data.Take(kSaltBytes);
  std::copy(salt, salt + kSaltBytes, header.salt.begin());
  header.iterations = data.Little32();
  // Checked before any key is derived, as the count sets how much work the derivation does.
  if (header.iterations == 0 || header.iterations > kMaxIterations) support::ThrowDamagedFile();
  data.RequireEnd();
  return header;
}

// All fields sit at fixed offsets, so the one length test up front takes the place of RequireEnd.
BankData ParseBankData(Cursor data, std::size_t length) {
  if (length != bank_data::kBytes) support::ThrowDamagedFile();
  BankData bank;
  bank.country = data.Text(bank_data::kCountry);
  bank.bankCode = data.Text(bank_data::kBankCode);
  bank.bankName = data.Text(bank_data::kBankName);
  bank.userId = data.Text(bank_data::kUserId);
  bank.customerId = data.Text(bank_data::kCustomerId);
  bank.systemId = data.Text(bank_data::kSystemId);
  bank.communicationType = data.ByteAt(bank_data::kCommunicationType);
  bank.host = data.Text(bank_data::kHost);
  bank.signatureId = data.Little16At(bank_data::kSignatureId);
  bank.keyStatus = data.ByteAt(bank_data::kKeyStatus);
  return bank;
}

UserKey ParseUserKey(Cursor data) {
  UserKey key;
  data.Byte();  // the mark, not checked (HBCI4Java does not either)
  key.type = KeyType(data.Byte());
  key.number = data.Little16();
  key.version = data.Little16();
  key.exponent = data.Number();
  key.modulus = data.Number();
  // Number turns the reversed ciphertext back into its natural order and keeps its zero bytes,
  // which decryption needs.
  key.privatePart = data.Number();
  data.RequireEnd();
  return key;
}

Account ParseAccount(Cursor data) {
  Account account;
  std::uint16_t tag = 0;
  const std::size_t before = data.Position();
  Cursor bankData = data.Record(tag);
  if (tag != kBankDataTag) support::ThrowDamagedFile();
  // The nested cursor does not tell its size, so the length is worked out from how far this cursor
  // moved, less the record head.
  account.bank = ParseBankData(bankData, data.Position() - before - kRecordHeadBytes);
  // An account may have no user keys, and two of the same type are both kept in file order.
  while (!data.AtEnd()) {
    Cursor key = data.Record(tag);
    if (tag != kUserKeyTag) support::ThrowDamagedFile();
    account.userKeys.push_back(ParseUserKey(key));
  }
  return account;
}

BankKey ParseBankKey(Cursor data) {
  BankKey key;
  key.country = data.Text(bank_key::kCountry);
  key.bankCode = data.Text(bank_key::kBankCode);
  key.type = KeyType(data.ByteAt(bank_key::kType));
  key.version = data.Little16At(bank_key::kVersion);
  key.number = data.Little16At(bank_key::kNumber);
  key.name = data.Text(bank_key::kName);
  // The reads by offset above left the cursor at 0; the two numbers vary in length and have to be
  // read in sequence from here. The modulus comes first, unlike in a user key.
  data.Skip(bank_key::kModulus);
  key.modulus = data.Number();
  key.exponent = data.Number();
  data.RequireEnd();
  return key;
}

std::string ParseDate(Cursor data, std::size_t length) {
  if (length != kDateBytes) support::ThrowDamagedFile();
  const std::uint8_t* digits = data.Take(kDateBytes);
  // Tests the characters, not the calendar: fourteen nines pass.
  if (!std::all_of(digits, digits + kDateBytes,
                   [](std::uint8_t c) { return c >= '0' && c <= '9'; }))
    support::ThrowDamagedFile();
  return std::string(digits, digits + kDateBytes);
}

// Writing.
void Put16(Bytes& out, std::size_t value) {
  // Higher bits are dropped. A number too long for its 16-bit length still cannot be written
  // wrongly, because its bytes make the surrounding record too long and PutRecord throws.
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// Writes exactly width bytes, so that the fields after it land on their offsets. Spaces at the
// edges of a text do not survive, since TrimmedText removes them on reading.
void PutText(Bytes& out, const std::string& text, std::size_t width) {
  const std::size_t kept = std::min(text.size(), width);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
  out.insert(out.end(), width - kept, ' ');
}
// A big-endian number without its leading zero bytes, least significant
// byte first, after its length.
void PutNumber(Bytes& out, const Bytes& number) {
  // 00 01 02 is written as 02 00 02 01 and reads back as 01 02. A number of zeros alone becomes
  // length 0 with no bytes.
  auto first = std::find_if(number.begin(), number.end(), [](std::uint8_t b) { return b != 0; });
  Put16(out, static_cast<std::size_t>(number.end() - first));
  out.insert(out.end(), std::reverse_iterator(number.end()), std::reverse_iterator(first));
}
// A record around data; throws E_FAIL when the data does not fit its
// 16-bit length.
void PutRecord(Bytes& out, std::uint16_t tag, const Bytes& data) {
  if (data.size() > 0xFFFF) support::ThrowHresult(E_FAIL);
  Put16(out, tag);
  Put16(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
}

Bytes HeaderData(const Header& header) {
  Bytes data;
  // A profile other than 10 is written in the short form, which ParseHeader reads back as the
  // default profile.
  if (header.profile == kProfileRdh10) Put16(data, header.profile);
  Put16(data, header.version);
  data.insert(data.end(), header.salt.begin(), header.salt.end());
  Put32(data, header.iterations);
  return data;
}

// No offsets are used here: the order and widths of these writes must add up to the offsets that
// ParseBankData reads at.
Bytes BankDataData(const BankData& bank) {
  Bytes data;
  PutText(data, bank.country, bank_data::kCountry.width);
  PutText(data, bank.bankCode, bank_data::kBankCode.width);
  PutText(data, bank.bankName, bank_data::kBankName.width);
  PutText(data, bank.userId, bank_data::kUserId.width);
  PutText(data, bank.customerId, bank_data::kCustomerId.width);
  PutText(data, bank.systemId, bank_data::kSystemId.width);
  data.push_back(bank.communicationType);
  PutText(data, bank.host, bank_data::kHost.width);
  Put16(data, bank.signatureId);
  data.push_back(bank.keyStatus);
  return data;
}

Bytes UserKeyData(const UserKey& key) {
  Bytes data{kKeyMark, key.type};
  Put16(data, key.number);
  Put16(data, key.version);
  PutNumber(data, key.exponent);
  PutNumber(data, key.modulus);
  // The private part keeps its leading zero bytes: it is ciphertext.
  Put16(data, key.privatePart.size());
  data.insert(data.end(), key.privatePart.rbegin(), key.privatePart.rend());
  return data;
}

// The 16-bit limit holds twice, for each inner record here and for the account as a whole when it
// is wrapped in turn.
Bytes AccountData(const Account& account) {
  Bytes data;
  PutRecord(data, kBankDataTag, BankDataData(account.bank));
  for (const UserKey& key : account.userKeys) PutRecord(data, kUserKeyTag, UserKeyData(key));
  return data;
}

Bytes BankKeyData(const BankKey& key) {
  Bytes data;
  PutText(data, key.country, bank_key::kCountry.width);
  PutText(data, key.bankCode, bank_key::kBankCode.width);
  data.push_back(kKeyMark);
  data.push_back(key.type);
  // Version before number, the reverse of the order in UserKeyData.
  Put16(data, key.version);
  Put16(data, key.number);
  PutText(data, key.name, bank_key::kName.width);
  PutNumber(data, key.modulus);
  PutNumber(data, key.exponent);
  return data;
}

}  // namespace

// The bytes are unsigned, so letters from 0x80 up are not taken for control bytes. Blanks inside
// the text stay; a text of blanks alone gives an empty string.
std::string TrimmedText(const std::uint8_t* bytes, std::size_t width) {
  std::size_t begin = 0;
  std::size_t end = width;
  while (begin < end && bytes[begin] <= ' ') ++begin;
  while (end > begin && bytes[end - 1] <= ' ') --end;
  return std::string(bytes + begin, bytes + end);
}

Image ParseImage(const std::uint8_t* data, std::size_t size, Bytes& macData) {
  const CheckedBytes bytes(data, size);
  Cursor file(bytes, 0, size);
  Image image;
  macData.clear();
  bool sawHeader = false;
  bool sawDate = false;
  bool sawMac = false;
  while (!file.AtEnd()) {
    // Reached with sawMac set only when another record follows the MAC.
    if (sawMac) support::ThrowDamagedFile();
    const std::size_t start = file.Position();
    std::uint16_t tag = 0;
    Cursor record = file.Record(tag);
    const std::size_t length = file.Position() - start - kRecordHeadBytes;
    if (!sawHeader && tag != kHeaderTag) support::ThrowDamagedFile();
    switch (tag) {
      case kHeaderTag:
        if (sawHeader) support::ThrowDamagedFile();
        image.header = ParseHeader(record, length);
        sawHeader = true;
        break;
      case kAccountTag:
        image.accounts.push_back(ParseAccount(record));
        break;
      case kBankKeyTag:
        image.bankKeys.push_back(ParseBankKey(record));
        break;
      case kDateTag:
        if (sawDate) support::ThrowDamagedFile();
        image.date = ParseDate(record, length);
        sawDate = true;
        break;
      case kMacTag: {
        const std::uint8_t* mac = record.Take(length);
        image.mac.assign(mac, mac + length);
        sawMac = true;
        continue;  // not covered by itself
      }
      default:
        support::ThrowDamagedFile();
    }
    // Taken raw, head included, rather than by serializing the image again: unchecked mark bytes,
    // padding and record order could come out differently, and the MAC would no longer match.
    const std::uint8_t* raw = bytes.Range(start, 0, file.Position() - start);
    macData.insert(macData.end(), raw, raw + (file.Position() - start));
  }
  // Also catches an empty file, which never enters the loop. A MAC implies a header, as the first
  // record had to be one; a missing date is accepted and leaves image.date empty.
  if (!sawMac) support::ThrowDamagedFile();
  return image;
}

Bytes SerializeWithoutMac(const Image& image) {
  Bytes out;
  PutRecord(out, kHeaderTag, HeaderData(image.header));
  for (const Account& account : image.accounts) PutRecord(out, kAccountTag, AccountData(account));
  for (const BankKey& key : image.bankKeys) PutRecord(out, kBankKeyTag, BankKeyData(key));
  // Written as it stands, so the image must already hold its 14 digits; ParseDate refuses another
  // length.
  const Bytes date(image.date.begin(), image.date.end());
  PutRecord(out, kDateTag, date);
  return out;
}

// Belongs after the bytes of SerializeWithoutMac, as ParseImage accepts nothing behind it.
Bytes SerializeMac(const Bytes& mac) {
  Bytes out;
  PutRecord(out, kMacTag, mac);
  return out;
}

}  // namespace standard_records

}  // namespace vmzim::keyfile
