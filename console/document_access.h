// Whether the operator may send or receive a document: the document's row of
// the file table "TabArq", the document flags against the operator's unit,
// and the transfer flags that the row sets for the record check and the send.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "console/configuration.h"
#include "console/run_state.h"

// Fields of a "TabArq" row (0-based).
inline constexpr int kArqDocument = 0;     // document code, 4 or 5 characters
inline constexpr int kArqFlags = 1;        // document flags
inline constexpr int kArqFile = 2;         // file (layout) code, 8 characters
inline constexpr int kArqCriterion = 3;    // record-check criterion, or "NIHIL"
inline constexpr int kArqDescription = 4;  // description, 48 characters
inline constexpr int kArqExtraFlags = 5;   // transfer flags the document adds
inline constexpr int kArqFields = 6;

// Document flags.
inline constexpr int kDocumentOpenToAll = 0x01;
inline constexpr int kDocumentUnitFlagsMask = 0x34;  // open to the units that share one of these flags
inline constexpr int kDocumentListedUnits = 0x20 | 0x80;  // only for the codes listed for the unit

// Transfer flags.
inline constexpr int kTransferZipped = 0x01;       // the file must already be a zip archive
inline constexpr int kTransferDestination = 0x04;  // destination mode; the send asks for the origin protocol
inline constexpr int kTransferCnpj = 0x08;         // the send asks for a CNPJ

struct DocumentRequest {
  std::optional<std::string_view> document;  // -D
  std::optional<std::string_view> file;      // -A
  bool destination_mode = false;             // routine E with -I
  std::string_view unit_codes;               // the operator unit's code list, 4 characters per code
  int unit_flags = 0;
};

struct DocumentAccess {
  ConfigFields row;  // the "TabArq" row found; count 0 when none
  int transfer_flags = 0;
  // The document code, upper case: the -D value cut to 5 characters, or
  // without -D the code of the row found. The record check compares the
  // header's document with it.
  std::array<char, 6> document{};
};

// 1 when the request is allowed, 0 when refused. Whatever the result, the
// document code (5 characters, offset 1) and the row's file code (8
// characters, offset 18) are written, blank padded and upper-cased, into the
// control record.
int CheckDocumentAccess(const Configuration& config, const DocumentRequest& request, DocumentAccess& access,
                        std::span<char, kSessionRecordSize> control_record);

// Whether a 4- or 5-character document code is in a list of 4-character codes
// in which "*" matches any character.
bool UnitListsDocument(std::string_view unit_codes, std::string_view document);
