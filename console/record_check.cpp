// The record check of a file to be sent, record by record.
#include "console/record_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/check_digit.h"
#include "common/cp1252_literal.h"
#include "common/number_text.h"
#include "common/zip_entry_info.h"
#include "console/document_access.h"
#include "console/report_message.h"

namespace {

// After ten faulty records the loop stops listing more.
inline constexpr int kMaxFaults = 10;
// A sequence field holds at most 18 digits; the expected-number array has one more byte so it
// stays NUL-terminated for printing.
inline constexpr int kMaxSequenceLength = 18;
// Without a sequence field, records are still counted in a 7-digit number used in fault messages.
inline constexpr int kNoSequenceDigits = 7;
inline constexpr std::string_view kIdentifier = "KORVALEN";
// The header's 8-digit CNPJ base is copied to this offset of the control record.
inline constexpr std::size_t kCnpjBaseOffset = 26;
inline constexpr std::size_t kCnpjBaseWidth = 8;
inline constexpr std::size_t kCnpjWidth = 14;

// A message from a printf format; the format is a NUL-terminated text,
// "..."_cp for accented ones.
#pragma GCC diagnostic push
// The formats are the program's own texts, often converted to code page 1252
// at compile time, so they reach here as pointers rather than literals.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string Format(const char* format, ...) {
  std::array<char, 512> text;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  // A negative result from vsnprintf gives an empty text, and output longer than the array is cut
  // to 511 characters: n = 600 keeps 511.
  return std::string(text.data(), static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(text.size()) - 1)));
}
#pragma GCC diagnostic pop

// An empty field reads as 0, which for positions means "not checked".
int Number(std::string_view field) { return field.empty() ? 0 : ParseDecimal(field, -1); }

// The bytes at a 1-based position; the criterion was checked to keep them
// inside the record.
std::string_view At(std::string_view record, int position, std::size_t width) {
  return record.substr(static_cast<std::size_t>(position - 1), width);
}

// Written so that no position of the row, however large, overflows the sum.
bool FitsRecord(int position, int width, int record_length) {
  // This is position - 1 + width <= record_length, rearranged so that no addition can overflow.
  // Example: length 240, width 8: position 233 fits (232 <= 232), 234 does not.
  return position == 0 ||
         (position > 0 && width >= 0 && width <= record_length && position - 1 <= record_length - width);
}

bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool CnpjValid(std::string_view digits) {
  std::array<char, kCnpjWidth> copy;
  // Callers pass exactly 14 bytes, read from inside the record, so the copy fills the array.
  std::copy(digits.begin(), digits.end(), copy.begin());
  return CheckMod11(copy, 12, 3) == 1;
}

bool IsFinalizer(const Criterion& criterion, std::string_view record) {
  // A criterion without a finalizer never marks one, so the finalizer checks below stay off.
  if (criterion.finalizer_length <= 0) return false;
  if (!record.starts_with(criterion.finalizer_text.substr(0, static_cast<std::size_t>(criterion.finalizer_length))))
    return false;
  // The identifier is required only when the criterion gives a position for it in the finalizer.
  return criterion.finalizer_identifier_position == 0 ||
         At(record, criterion.finalizer_identifier_position, kIdentifier.size()) == kIdentifier;
}

struct FileCloser {
  // Lets File close the stream on every early return of CheckRecords.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading; anything else gives the system error.
File OpenRecords(std::string_view path, int& error) {
  std::string name(path);
  File file(std::fopen(name.c_str(), "rb"));
  if (!file) {
    error = errno;
    return file;
  }
  struct stat status {};
  if (fstat(fileno(file.get()), &status) != 0) {
    error = errno;
    file.reset();
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
    file.reset();
  }
  return file;
}

}  // namespace

bool ReadCriterion(const ConfigFields& row, std::size_t max_record_length, Criterion& c) {
  if (row.count != kCriterionFields) return false;
  c.name = row[0];
  c.record_length = Number(row[1]);
  c.layout = Number(row[2]);
  c.header_text = row[3];
  c.header_length = Number(row[4]);
  c.document_position = Number(row[5]);
  c.finalizer_text = row[6];
  c.finalizer_length = Number(row[7]);
  c.sequence_position = Number(row[8]);
  c.sequence_length = Number(row[9]);
  c.type_position = Number(row[10]);
  c.cnpj_position = Number(row[11]);
  c.identifier_position = Number(row[12]);
  c.finalizer_identifier_position = Number(row[13]);

  const int length = c.record_length;
  // The record length is bounded by the buffer's size, since one whole record is read into it.
  if (length < 1 || static_cast<std::size_t>(length) > max_record_length) return false;
  // Line-ended records need room for CR LF.
  if ((c.layout & kLayoutLineEnds) && length < 2) return false;
  // The header length must fit the record, and the text must be at least that long so that taking
  // its first header_length bytes gives the full length.
  if (c.header_length < 0 || c.header_length > length || c.header_text.size() < static_cast<std::size_t>(c.header_length))
    return false;
  if (c.finalizer_length < 0 || c.finalizer_length > length ||
      c.finalizer_text.size() < static_cast<std::size_t>(c.finalizer_length))
    return false;
  // The sequence length matters only when a sequence position is given.
  if (c.sequence_position > 0 && (c.sequence_length < 1 || c.sequence_length > kMaxSequenceLength)) return false;
  const int cnpj_width = (c.layout & kLayoutCnpjBase) ? static_cast<int>(kCnpjBaseWidth) : static_cast<int>(kCnpjWidth);
  const int identifier = static_cast<int>(kIdentifier.size());
  // The document code takes 4 bytes and the type 1. The CNPJ width follows the layout flag: 8 for
  // the base alone, else 14.
  return FitsRecord(c.document_position, 4, length) && FitsRecord(c.sequence_position, c.sequence_length, length) &&
         FitsRecord(c.type_position, 1, length) && FitsRecord(c.cnpj_position, cnpj_width, length) &&
         FitsRecord(c.identifier_position, identifier, length) &&
         FitsRecord(c.finalizer_identifier_position, identifier, length);
}

int CheckHeader(const Criterion& c, std::string_view record, std::string_view document, std::string& message) {
  // The header text is compared from the record's first byte.
  if (c.header_length > 0 && At(record, 1, static_cast<std::size_t>(c.header_length)) !=
                                 c.header_text.substr(0, static_cast<std::size_t>(c.header_length))) {
    std::string text(c.header_text);
    message = Format("Posições 001-%03d diferentes de \"%s\""_cp.data(), c.header_length, text.c_str());
    return 0;
  }
  if (c.document_position > 0) {
    std::string_view code = At(record, c.document_position, 4);
    // A document code shorter than 4 characters never matches.
    if (document.size() < 4 || code != document.substr(0, 4)) {
      message = Format("Documento (%.4s) nas posições %03d-%03d diverge"_cp.data(), std::string(code).c_str(),
                       c.document_position, c.document_position + 3);
      return 0;
    }
  }
  // The header's own sequence field must read as 1.
  if (c.sequence_position > 0 && c.sequence_length > 0 &&
      ParseDecimal(At(record, c.sequence_position, static_cast<std::size_t>(c.sequence_length)), c.sequence_length) !=
          1) {
    message = Format("Sequencia inválida nas posições %03d-%03d"_cp.data(), c.sequence_position,
                     c.sequence_position + c.sequence_length - 1);
    return 0;
  }
  if (c.type_position > 0) {
    char type = record[static_cast<std::size_t>(c.type_position - 1)];
    if (type != 'D' && type != 'T') {
      message = Format("Posição %03d diverge de \"D\" e \"T\""_cp.data(), c.type_position);
      return 0;
    }
  }
  if (c.cnpj_position > 0) {
    if (!(c.layout & kLayoutCnpjBase)) {
      std::string_view cnpj = At(record, c.cnpj_position, kCnpjWidth);
      // The full CNPJ must pass CheckMod11; the base alone only needs to be digits.
      if (!CnpjValid(cnpj)) {
        message = Format("CGC (%.14s) nas posições %03d-%03d inválido"_cp.data(), std::string(cnpj).c_str(),
                         c.cnpj_position, c.cnpj_position + 13);
        return 0;
      }
    } else {
      std::string_view base = At(record, c.cnpj_position, kCnpjBaseWidth);
      if (!IsDigits(base)) {
        message = Format("CGC (%.8s) nas posições %03d-%03d inválido"_cp.data(), std::string(base).c_str(),
                         c.cnpj_position, c.cnpj_position + 7);
        return 0;
      }
    }
  }
  if (c.identifier_position > 0 && At(record, c.identifier_position, kIdentifier.size()) != kIdentifier) {
    message = Format("Sem identificador KORVALEN nas posições %03d-%03d"_cp.data(), c.identifier_position,
                     c.identifier_position + 7);
    return 0;
  }
  // Only when no document position is given, a line-ended header must also end in CR LF.
  if ((c.layout & kLayoutLineEnds) && c.document_position == 0 &&
      At(record, c.record_length - 1, 2) != std::string_view("\r\n")) {
    message = "Registro inicial diverge no tamanho.";
    return 0;
  }
  return 1;
}

int CheckRecords(const Configuration& config, RecordCheck& check) {
  std::string path(check.path);
  // Any criterion starting with "NIHIL" skips the record check. A file flagged as zipped still has
  // to be recognized as a zip archive.
  if (check.criterion.starts_with(kNoRecordCheck)) {
    std::uint32_t size = 0;
    if (!(check.transfer_flags & kTransferZipped) || ReadZipEntryInfo(path, 0, {}, size) == kZipInfoIsZip) return 1;
    check.message = Format("Arquivo %s não está comprimido."_cp.data(), path.c_str());
    return 0;
  }

  ConfigFields row;
  Criterion c;
  std::string criterion_name(check.criterion);
  // The criterion named by the document must still be a TabCrt row with exactly 14 fields.
  if (ConfigRow(config, kTabCrt, 1, kConfigMaxFields, check.criterion, row) != kCriterionFields) {
    check.message = Format("Desapareceu critério %s para consistência."_cp.data(), criterion_name.c_str());
    return 0;
  }
  if (!ReadCriterion(row, check.buffer.size(), c)) {
    check.message = Format("Critério %s inválido para consistência."_cp.data(), criterion_name.c_str());
    return 0;
  }

  int error = 0;
  File file = OpenRecords(path, error);
  if (!file) {
    check.message = Format("Erro %d na abertura do arquivo."_cp.data(), error);
    return 0;
  }
  const std::string interrupted = Format("Checagem do arquivo %s interrompida."_cp.data(), path.c_str());
  // A negative report result ends the check as interrupted.
  if (check.report(kReportInformative, Format("Iniciando checagem do arquivo %s.", path.c_str())) < 0) {
    check.message = interrupted;
    return 0;
  }

  const auto length = static_cast<std::size_t>(c.record_length);
  const auto sequence_length = static_cast<std::size_t>(c.sequence_position > 0 ? c.sequence_length : kNoSequenceDigits);
  std::array<char, kMaxSequenceLength + 1> expected{};
  // The expected number starts at all zeros and is advanced before each comparison. With 6 digits,
  // the first record is compared with "000001", matching the 1 the header check asks for.
  std::fill_n(expected.begin(), sequence_length, '0');
  const std::string_view expected_text(expected.data(), sequence_length);
  // This view aliases the buffer, so each fread refreshes it.
  std::string_view record(reinterpret_cast<const char*>(check.buffer.data()), length);
  std::array<char, 48> progress;

  check.records = 0;
  int faults = 0;
  bool finalizer_seen = false;
  std::string last_fault;
  int read_error = 0;
  while (faults < kMaxFaults) {
    std::size_t n = std::fread(check.buffer.data(), 1, length, file.get());
    // A short read with the stream's error set ends the loop with errno. A short read without it
    // is a last, shorter record.
    if (n < length && std::ferror(file.get())) {
      read_error = errno;
      break;
    }
    if (n == 0) break;
    // A lone end-of-file byte 0x1A, or a lone CR LF, left at the end is not counted as a record.
    if ((n == 1 && record[0] == 0x1A) || (n == 2 && record[0] == '\r' && record[1] == '\n')) break;
    // A short record is compared as if padded with zero bytes, never with the
    // bytes of the record before it.
    std::fill(check.buffer.begin() + static_cast<std::ptrdiff_t>(n),
              check.buffer.begin() + static_cast<std::ptrdiff_t>(length), 0);

    ++check.records;
    int shown = std::snprintf(progress.data(), progress.size(), "Criticando o registro %lld.",
                              static_cast<long long>(check.records));
    if (check.report(kReportProgress, std::string_view(progress.data(), static_cast<std::size_t>(shown))) < 0) {
      check.message = interrupted;
      return 0;
    }
    IncrementDigits(expected, static_cast<int>(sequence_length));
    // The first record must pass CheckHeader; its failure ends the check at once with the header's
    // own reason.
    if (check.records == 1 && !CheckHeader(c, record, check.document, check.message)) return 0;

    std::string fault;
    // Only the first fault found in a record is reported. For line-ended layouts the size named
    // excludes the CR LF.
    if (n != length) {
      fault = Format("tamanho menor que %d bytes", (c.layout & kLayoutLineEnds) ? c.record_length - 2 : c.record_length);
    } else if ((c.layout & kLayoutLineEnds) && At(record, c.record_length - 1, 2) != std::string_view("\r\n")) {
      fault = "sem delimitadores finais";
    } else if (c.sequence_position > 0 && At(record, c.sequence_position, sequence_length) != expected_text) {
      fault = Format("sequência [%s] diverge"_cp.data(), expected.data());
    } else if (finalizer_seen) {
      finalizer_seen = false;
      std::string header_message;
      if (!(c.layout & kLayoutSeveralFiles))
        fault = "Existe(m) Registro(s) posterior(es) ao finalizador";
      else if (!CheckHeader(c, record, check.document, header_message))
        fault = "Registro seguinte ao finalizador não é Header"_cp;
    } else {
      finalizer_seen = IsFinalizer(c, record);
      // When the header is not itself a finalizer, its CNPJ base goes into the control record. For
      // a full CNPJ these are its first 8 digits.
      if (check.records == 1 && !finalizer_seen && c.cnpj_position > 0 &&
          check.control_record.size() >= kCnpjBaseOffset + kCnpjBaseWidth) {
        std::string_view base = At(record, c.cnpj_position, kCnpjBaseWidth);
        std::copy(base.begin(), base.end(), check.control_record.begin() + kCnpjBaseOffset);
      }
    }
    if (fault.empty()) continue;
    ++faults;
    // The record is named by its expected sequence number; only the last fault is kept for the
    // final message.
    last_fault = Format("Registro %s %s.", expected.data(), fault.c_str());
    check.report(kReportInformative, last_fault);
  }
  if (read_error != 0) {
    check.message = Format("Erro %d na leitura do arquivo %s."_cp.data(), read_error, path.c_str());
    return 0;
  }

  // The failures are chosen in order: no records, too many faults, no finalizer at the end, then
  // the last fault. A finalizer followed by a further header leaves finalizer_seen false, so a
  // finalizer must close the file.
  if (check.records == 0) {
    check.message = "Arquivo sem nenhum registro identificado.";
  } else if (faults >= kMaxFaults) {
    check.message = "Atingido o máximo de erros a relacionar."_cp;
  } else if (c.finalizer_length > 0 && !finalizer_seen) {
    check.message = "Arquivo sem Registro Finalizador.";
  } else if (faults > 0) {
    check.message = last_fault;
  } else {
    return 1;
  }
  return 0;
}
