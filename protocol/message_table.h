// The operator's text for a finished operation, from the configuration's
// message table: rows of status, detail, operation and text, where "-1"
// matches anything and the first matching row wins. The text's leading digit
// 0 to 3 is its severity and is not shown; "\n" (backslash, n) is a line
// break; "%" and two digits is a placeholder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/cp1252_literal.h"
#include "protocol/control_record.h"

struct MessageTableRow {
  std::string_view status;
  std::string_view detail;
  std::string_view operation;
  std::string_view text;
};
// Gives row `ordinal` (from 1) of the table; false when there is none. The
// views stay valid until the next call.
using MessageRowReader = std::function<bool(int ordinal, MessageTableRow& row)>;

inline constexpr std::string_view kUnforeseenResult = "Erro %12/%13 na rotina %11 não previsto."_cp;

// The text of the first row that matches, with its severity digit; the
// "unforeseen" text when none matches or there is no table.
std::string FindMessageText(const MessageRowReader& rows, std::int32_t status, std::int32_t detail, int operation);

// Severity 0 to 3 of a table text; -1 when it does not begin with one.
int MessageSeverity(std::string_view text);

// What the placeholders show.
struct ResultFields {
  int operation = 0;
  const ControlRecord* record = nullptr;  // %01-%06 (blank without a record)
  std::int32_t status = 0;                // %12 %14 %16 %18
  std::int32_t detail = 0;                // %13 %15 %17 %19
  std::string_view server_text;           // %20: up to its first NUL, 255 bytes, control bytes blanked
  std::string_view host;                  // %21
  std::string_view local_file;            // %22
  std::string_view input_file;            // %23
  std::string_view program_directory;     // %24
  std::string_view destination;           // %25
};

// Placeholders:
//   %01 %02  the user at 36 or 164 in typed form, trailing blanks removed
//   %03 %04  8 characters at 26 (protocol) or 154 (transaction)
//   %05 %06  5 characters at 1 or 129
//   %11      the operation, 2 digits
//   %12-%19  status and detail, whole and modulo 100, 1000, 10000, through the
//            picture "ZZZZ9" with the leading blanks dropped
//   %20-%25  the texts of ResultFields
// Any other "%" is copied as it is.
std::string ExpandResultText(std::string_view text, const ResultFields& fields);

// FindMessageText, then ExpandResultText of the text without its severity.
std::string BuildResultMessage(const MessageRowReader& rows, const ResultFields& fields);
