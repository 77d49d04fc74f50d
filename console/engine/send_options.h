// The options of routine E (send a file), each with its check and text:
// compression mode, the -A destination, the origin protocol (-N), the CNPJ
// (-C), the observation (-O), the destination institution (-I), and the
// operation number they select.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/option_table.h"

// Operation numbers of routine E.
inline constexpr int kOperationSend = 1;
inline constexpr int kOperationResumedSend = 2;
inline constexpr int kOperationSendThree = 3;      // -E
inline constexpr int kOperationSendToInstitution = 5;  // -I with more than 4 characters
inline constexpr int kOperationResumedTestSend = 10;
inline constexpr int kOperationTestSend = 11;      // -T
inline constexpr int kOperationInternalSend = 19;  // -A with an internal destination

// Compression modes: 0 none, 1 compress, 2 compress unless the input is
// already a zip archive.
inline constexpr int kCompressNever = 0;
inline constexpr int kCompressAlways = 1;
inline constexpr int kCompressUnlessZip = 2;

// Unit flags that allow an origin protocol and a CNPJ.
inline constexpr int kUnitOriginProtocol = 4;
inline constexpr int kUnitCnpj = 8;

inline constexpr std::size_t kObservationWidth = 32;
inline constexpr std::size_t kInstitutionWidth = 20;

struct SendOptions {
  bool resume = false;             // -R
  bool verification_only = false;  // -V without a value
  std::string destination;         // -A beginning with two backslashes: the internal destination
  std::array<char, 8> origin_protocol{'0', '0', '0', '0', '0', '0', '0', '0'};  // -N
  std::array<char, 8> cnpj{};      // -C, 8 digits
  bool cnpj_given = false;
  std::array<char, kObservationWidth> observation{};  // -O, blank padded, "_" as a blank
  bool observation_given = false;
  std::array<char, kInstitutionWidth> institution{};  // -I in internal user form
  bool institution_given = false;                     // -I with more than 4 characters
  int operation = kOperationSend;
};

// The compression mode of a send from -S, -V and the setting Compressao.
int SendCompressionMode(const RoutineCall& call, int compressao, std::string_view input_name);
// Under kCompressUnlessZip: whether the input is a zip archive (at least 112
// bytes that begin with "PK", 3, 4).
bool LooksLikeZipArchive(std::string_view path);

// -A: a value beginning with a letter is a file code; one beginning with two
// backslashes is an internal destination, allowed only to an operator of a
// unit (a user whose internal form begins with a letter). Empty when the
// value is allowed, else the text of the refusal.
std::string CheckSendDestination(const RoutineCall& call, std::string_view user, SendOptions& options);

// -N, -C, -O and -I against the unit's flags. Empty when they pass, else the
// text of the refusal.
std::string CheckSendOptions(const RoutineCall& call, int unit_flags, SendOptions& options);

// The operation number of a send that is not a resume.
int SendOperationOf(const RoutineCall& call, const SendOptions& options);
