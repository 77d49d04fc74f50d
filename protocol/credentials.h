// The credentials file: one 72-byte record that a successful logon leaves
// beside the configuration (extension CFH), enciphered with triple-DES CBC,
// no padding, under the programs' FileKey (chaining value = its first 8
// bytes). Later runs take the operator's user and password from it, provided
// it was made on this machine by this program version.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "protocol/control_record.h"

inline constexpr std::size_t kCredentialsSize = 72;
using CredentialsRecord = std::array<char, kCredentialsSize>;

inline constexpr RecordField kCredProgram{0, 8};         // "MARLUNE", space padded
inline constexpr RecordField kCredVersion{8, 4};         // program-version digits
inline constexpr RecordField kCredAddress{12, 15};       // local IPv4 address, dotted, space padded
inline constexpr RecordField kCredUser{27, 20};          // internal form
inline constexpr RecordField kCredPassword{47, 8};       // the new one after a password change
inline constexpr RecordField kCredZeros{55, 8};          // "00000000"
inline constexpr RecordField kCredAuthorization{63, 8};  // authorization flags from the server's answer
inline constexpr std::size_t kCredEnd = 71;              // a zero byte

inline constexpr std::string_view kCredentialsProgram = "MARLUNE";
inline constexpr std::string_view kNoAuthorization = "00000000";
// The identity is the first 27 bytes: program, version and address.
inline constexpr std::size_t kCredentialsIdentitySize = 27;

struct CredentialsIdentity {
  std::array<char, 4> version_digits{};
  std::string address;  // dotted IPv4 text
};

// The credentials path: the configuration path with its last character "H".
std::string CredentialsPath(std::string_view configuration_path);

// A fresh record with "00000000" as authorization flags.
CredentialsRecord MakeCredentials(const CredentialsIdentity& identity, std::string_view user,
                                  std::string_view password);

// True when the record was made by this program version on this machine:
// its first 12 bytes and its 15-byte address match the identity.
bool CredentialsMatch(const CredentialsRecord& record, const CredentialsIdentity& identity);

inline constexpr int kCredentialsOk = 0;
inline constexpr int kCredentialsMissing = 1;     // missing or unreadable
inline constexpr int kCredentialsMalformed = 2;   // not exactly 72 bytes, or not a record of ours
inline constexpr int kCredentialsNotWritten = 3;

// Reads and deciphers the file: kCredentialsOk, kCredentialsMissing or
// kCredentialsMalformed (the record is then left zeroed).
int ReadCredentials(std::string_view path, std::span<const unsigned char, 24> file_key, CredentialsRecord& record);

// Enciphers the record and writes it under a new name in the same directory,
// created with mode 0600 and never readable by others, then renames it over
// the path; a failure leaves the old file as it was. kCredentialsOk or
// kCredentialsNotWritten.
int WriteCredentials(std::string_view path, std::span<const unsigned char, 24> file_key,
                     const CredentialsRecord& record);
