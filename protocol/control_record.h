// The control record: the 256 bytes of text that open every session and come
// back, updated by the server, at the start of its first answer. It is two
// 128-byte halves; each travels under the server's RSA public key (the first
// carries the session key and the password). Unless a field says otherwise a
// byte is a space; numbers are zero-padded decimal digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::size_t kControlRecordSize = 256;
inline constexpr std::size_t kControlHalfSize = 128;
using ControlRecord = std::array<char, kControlRecordSize>;

// A field: its offset from the start of the record and its width.
struct RecordField {
  std::size_t offset;
  std::size_t width;
};

inline constexpr RecordField kRecQualifier{0, 1};          // a one-character option of the routine; "0" for receipts
inline constexpr RecordField kRecVersion{1, 5};            // configuration version without points, or the document code
inline constexpr RecordField kRecProgram{6, 8};            // program name
inline constexpr RecordField kRecProgramVersion{14, 4};    // program-version digits
inline constexpr RecordField kRecFileCode{18, 8};          // document or file code, or destination
inline constexpr RecordField kRecProtocol{26, 8};          // protocol number
inline constexpr RecordField kRecSelector{34, 2};          // event or list selector
inline constexpr RecordField kRecUser{36, 20};             // user, internal form
inline constexpr RecordField kRecLimitDate{56, 12};        // yyyymmddhhmm or "999999999999"
inline constexpr RecordField kRecShortName{68, 12};        // last 12 characters of the local name, or a date
inline constexpr RecordField kRecZeros{80, 8};             // "00000000"
inline constexpr RecordField kRecVolume{88, 4};            // volume number (lists: 88-95 the line count)
inline constexpr RecordField kRecVolumeCount{92, 4};
inline constexpr RecordField kRecKeyFirst{96, 8};          // session key bytes 0-7, raw
inline constexpr RecordField kRecPassword{104, 8};
inline constexpr RecordField kRecKeyRest{112, 16};         // session key bytes 8-23, raw
inline constexpr RecordField kRecCompression{128, 1};      // "1" uncompressed, "0" compressed; list qualifier
inline constexpr RecordField kRecSituation{129, 5};        // situation code
inline constexpr RecordField kRecTotalSize{134, 12};       // total size of the file in bytes
inline constexpr RecordField kRecChunkSize{146, 8};        // data bytes per chunk
inline constexpr RecordField kRecTransaction{154, 8};      // transaction name; in answers often the protocol
inline constexpr RecordField kRecLogonMark{162, 2};        // "23" for logon operations
inline constexpr RecordField kRecSecondUser{164, 20};      // destination institution or second user
inline constexpr RecordField kRecTransactions{184, 32};    // logon: transaction list; answer: expiry yyyymmdd first
inline constexpr RecordField kRecFormatMark{216, 4};       // "#002"
inline constexpr RecordField kRecDataLength{220, 4};       // length of the data after the record in the opening
inline constexpr RecordField kRecOriginProtocol{224, 8};
inline constexpr RecordField kRecNewPassword{232, 8};      // new password or "00000000"; answer: authorization flags
inline constexpr RecordField kRecDataSize{240, 12};        // size before enciphering, or the volume size
inline constexpr RecordField kRecTrailer{252, 4};          // "0000"

inline constexpr std::string_view kFormatMark = "#002";
inline constexpr std::string_view kLogonMark = "23";

// What the server must give back unchanged: 78 bytes from offset 18 for
// sends, 38 for the others; for operation 61 with a blank version field, the
// 12 bytes from offset 6 instead.
inline constexpr std::size_t kAnswerCheckOffset = 18;
inline constexpr std::size_t kAnswerCheckSend = 78;
inline constexpr std::size_t kAnswerCheckOther = 38;

inline constexpr std::size_t kSessionKeyBytes = 24;
using SessionKey = std::array<unsigned char, kSessionKeyBytes>;

// The field's bytes.
std::string_view FieldOf(const ControlRecord& record, RecordField field);
std::span<char> FieldSpan(ControlRecord& record, RecordField field);

// Text into the field, cut to its width and padded with spaces.
void PutText(ControlRecord& record, RecordField field, std::string_view text);
// A number as zero-padded digits filling the field (its last digits when it
// has more); a negative value writes zeros.
void PutDigits(ControlRecord& record, RecordField field, std::int64_t value);
// The field read as digits; -1 when it holds anything else.
std::int64_t DigitsOf(const ControlRecord& record, RecordField field);

// "1010" from "1.0.1.0": the first four digits of a version text, points
// removed, padded with "0" when it has fewer.
std::array<char, 4> ProgramVersionDigits(std::string_view version);
// "3107" from "3.1.07": a configuration version without its points, at most 5
// characters.
std::string_view ConfigurationVersionField(std::string_view version, std::array<char, 5>& out);

struct ControlTemplate {
  std::string_view configuration_version;  // Vercfg as configured
  std::string_view program_name;           // "MARLUNE" for the windowed program or when working for it
  std::array<char, 4> version_digits{};
  std::string_view user;                   // internal form, 20 characters
};

// Both halves from the template: blanks, the configuration version at 1, the
// program name at 6, its version digits at 14, "0000000000" at 26, the user
// at 36 and sixteen "0" at 80 of each half.
void FillControlTemplate(ControlRecord& record, const ControlTemplate& fields);

// The fixed fields of every session: the session key and the password at 96
// to 127, "000000000000" at 134, "#002" at 216, "0000" at 220, the new
// password or "00000000" at 232 and zeros at 240 to 255.
void PutSessionFields(ControlRecord& record, std::span<const unsigned char, kSessionKeyBytes> key,
                      std::string_view password, std::string_view new_password);

// The session key carried at 96-103 and 112-127.
SessionKey SessionKeyOf(const ControlRecord& record);
