// The credentials record and its file.
#include "protocol/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/secure_wipe.h"
#include "common/tdes.h"

namespace {

// Copies at most field.width bytes of text and fills the rest of the field with pad, so longer
// text is cut: "MARLUNE" in the 8-byte program field becomes "MARLUNE" plus one space.
void Put(CredentialsRecord& record, RecordField field, std::string_view text, char pad) {
  char* out = record.data() + field.offset;
  std::size_t n = std::min(text.size(), field.width);
  std::copy_n(text.begin(), n, out);
  std::fill(out + n, out + field.width, pad);
}

// The field's bytes in place, not NUL-terminated, valid only while the record lives.
std::string_view Get(const CredentialsRecord& record, RecordField field) {
  return std::string_view(record.data() + field.offset, field.width);
}

std::span<unsigned char> Bytes(CredentialsRecord& record) {
  return {reinterpret_cast<unsigned char*>(record.data()), record.size()};
}

// Writes until every byte is out, retrying after EINTR; an error or a zero-length write returns
// false, so a partial write never counts as success.
bool WriteAll(int descriptor, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

// Replaces only the last character, so "conf.CFG" gives "conf.CFH"; an empty path stays empty.
std::string CredentialsPath(std::string_view configuration_path) {
  std::string path(configuration_path);
  if (!path.empty()) path.back() = 'H';
  return path;
}

CredentialsRecord MakeCredentials(const CredentialsIdentity& identity, std::string_view user,
                                  std::string_view password) {
  CredentialsRecord record;
  Put(record, kCredProgram, kCredentialsProgram, ' ');
  // The view is exactly four characters, so the '0' pad never applies here; kCredProgram through
  // kCredAuthorization tile bytes 0 to 70 and byte 71 is set below, so every byte of the
  // uninitialized array gets a value.
  Put(record, kCredVersion, std::string_view(identity.version_digits.data(), 4), '0');
  Put(record, kCredAddress, identity.address, ' ');
  Put(record, kCredUser, user, ' ');
  Put(record, kCredPassword, password, ' ');
  Put(record, kCredZeros, kNoAuthorization, '0');
  Put(record, kCredAuthorization, kNoAuthorization, '0');
  record[kCredEnd] = '\0';
  return record;
}

bool CredentialsMatch(const CredentialsRecord& record, const CredentialsIdentity& identity) {
  // Built with an empty user and password, because only bytes 0-11 (program and version) and the
  // space-padded address are compared; a stored user or password never affects the match.
  CredentialsRecord expected = MakeCredentials(identity, {}, {});
  return Get(record, {0, 12}) == Get(expected, {0, 12}) && Get(record, kCredAddress) == Get(expected, kCredAddress);
}

int ReadCredentials(std::string_view path, std::span<const unsigned char, 24> file_key, CredentialsRecord& record) {
  // Zeroed first, so every return other than kCredentialsOk leaves the record zeroed.
  record.fill('\0');
  int descriptor = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return kCredentialsMissing;
  // One byte more than a record, to tell a longer file from a whole record.
  std::array<unsigned char, kCredentialsSize + 1> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(descriptor, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(descriptor);
      return kCredentialsMissing;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(descriptor);
  // The extra byte in the buffer makes a longer file read 73 bytes here, so both short and long
  // files are malformed.
  if (got != kCredentialsSize) return kCredentialsMalformed;
  std::memcpy(record.data(), bytes.data(), kCredentialsSize);
  SecureWipe(std::as_writable_bytes(std::span(bytes)));
  auto plain = Bytes(record);
  // Deciphers in place with all 24 bytes as key and the first 8 as chaining value; no padding is
  // needed because 72 bytes is nine 8-byte blocks.
  TdesOneShot(kTdesOneShotDecipher | kTdesOneShotNoPadding, plain, plain, plain.size(), file_key,
              file_key.first<8>());
  // A wrong key or a foreign file deciphers to bytes that fail this check; version and address are
  // left to CredentialsMatch.
  if (Get(record, kCredProgram) != Get(MakeCredentials({}, {}, {}), kCredProgram) || record[kCredEnd] != '\0') {
    record.fill('\0');
    return kCredentialsMalformed;
  }
  return kCredentialsOk;
}

int WriteCredentials(std::string_view path, std::span<const unsigned char, 24> file_key,
                     const CredentialsRecord& record) {
  // A copy is enciphered, so the caller's plaintext record stays as it was.
  CredentialsRecord enciphered = record;
  auto bytes = Bytes(enciphered);
  TdesOneShot(kTdesOneShotNoPadding, bytes, bytes, bytes.size(), file_key, file_key.first<8>());

  const std::string target(path);
  std::string temporary;
  int descriptor = -1;
  // The clock count plus the attempt number names the temporary file; O_EXCL refuses an existing
  // name, so up to 100 names are tried, and any error other than EEXIST stops at once.
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary = target + ".tmp" + std::to_string(stamp + attempt);
    // Created readable by the owner only: the record is never visible to others.
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) return kCredentialsNotWritten;
  // fsync before the rename, so the new name never points at data not yet on disk.
  bool ok = WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
  // The descriptor is closed even after a failed write, and a close error also counts as failure.
  ok = ::close(descriptor) == 0 && ok;
  // The temporary sits in the target's directory, so the rename replaces the old file in one step.
  if (ok) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return kCredentialsNotWritten;
  }
  return kCredentialsOk;
}
