// Checks of the options of routine E.
#include "console/engine/send_options.h"

#include <cstdio>
#include <memory>

#include "common/cp1252_literal.h"
#include "common/number_text.h"
#include "common/text_field.h"
#include "common/user_id.h"

namespace {

// A file needs at least this many bytes to count as a zip archive. The read in LooksLikeZipArchive
// fails for anything shorter.
inline constexpr std::size_t kZipMinimumSize = 112;
inline constexpr std::string_view kZipSignature{"PK\x03\x04", 4};
inline constexpr std::size_t kNumberDigits = 8;
// An -I value shorter than this is ignored rather than refused, and the institution is then not
// given.
inline constexpr std::size_t kMinimumInstitution = 5;

// A case-insensitive ".zip" suffix test; names under four characters never match.
bool EndsWithZip(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && UpperAscii(tail[1]) == 'Z' && UpperAscii(tail[2]) == 'I' && UpperAscii(tail[3]) == 'P';
}

// A number option: digits only, at most 8, and a value above 0 only for a
// unit with the flag. False when it is refused.
bool TakeNumber(const OptionEntry& option, int unit_flags, int needed_flag, std::array<char, 8>& out) {
  // Only a value above 0 needs the unit flag. For example, -N 123 on a unit without
  // kUnitOriginProtocol is refused, while -N 0 is accepted on any unit.
  if (option.option_class != kOptionDigits || option.value.size() > kNumberDigits) return false;
  if (ParseDecimal64(option.value, static_cast<int>(option.value.size())) > 0 && (unit_flags & needed_flag) == 0)
    return false;
  // The value is right-aligned and zero-padded, so "123" becomes "00000123".
  out.fill('0');
  std::copy(option.value.begin(), option.value.end(), out.end() - static_cast<std::ptrdiff_t>(option.value.size()));
  return true;
}

// -O: at most 32 characters from the blank to "z"; "_" stands for a blank.
bool TakeObservation(std::string_view value, std::array<char, kObservationWidth>& out) {
  if (value.size() > kObservationWidth) return false;
  out.fill(' ');
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Any character outside the blank to 'z' range refuses the whole observation, even though out
    // is already partly filled.
    if (c < ' ' || c > 'z') return false;
    out[i] = c == '_' ? ' ' : c;
  }
  return true;
}

}  // namespace

int SendCompressionMode(const RoutineCall& call, int compressao, std::string_view input_name) {
  // -S or -V overrides the setting. Setting values and mode values differ: setting 0 gives
  // kCompressUnlessZip (2) and setting 2 gives kCompressNever (0). Any value other than 0, 1 or 2
  // picks kCompressAlways for a name ending in .zip and kCompressNever otherwise.
  if (OptionPresent(call, 'S') || OptionPresent(call, 'V')) return kCompressNever;
  switch (compressao) {
    case 0:
      return kCompressUnlessZip;
    case 1:
      return kCompressAlways;
    case 2:
      return kCompressNever;
    default:
      return EndsWithZip(input_name) ? kCompressAlways : kCompressNever;
  }
}

bool LooksLikeZipArchive(std::string_view path) {
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // The Closer deleter closes the file on every return path below.
  std::unique_ptr<std::FILE, Closer> file(std::fopen(std::string(path).c_str(), "rb"));
  if (!file) return false;
  std::array<char, kZipMinimumSize> head{};
  // A short read means the file has fewer than 112 bytes, which rules it out as a zip.
  if (std::fread(head.data(), 1, head.size(), file.get()) != head.size()) return false;
  return std::string_view(head.data(), kZipSignature.size()) == kZipSignature;
}

std::string CheckSendDestination(const RoutineCall& call, std::string_view user, SendOptions& options) {
  const OptionEntry& option = OptionOf(call, 'A');
  if (option.option_class == kOptionAbsent) return {};
  std::string_view value = option.value;
  // A value that begins with a letter is a file code and leaves options untouched. An empty value
  // falls through to the refusal.
  if (!value.empty() && IsAsciiLetter(value[0])) return {};
  // A value beginning with two backslashes is kept only when the record's user begins with a
  // letter; otherwise it is refused.
  if (value.starts_with("\\\\") && !user.empty() && IsAsciiLetter(user[0])) {
    options.destination = value;
    return {};
  }
  return std::string("Destinação inválida ou não autorizada."_cp);
}

std::string CheckSendOptions(const RoutineCall& call, int unit_flags, SendOptions& options) {
  const OptionEntry& origin = OptionOf(call, 'N');
  if (origin.option_class != kOptionAbsent &&
      !TakeNumber(origin, unit_flags, kUnitOriginProtocol, options.origin_protocol))
    return std::string("Número do protocolo origem inválido ou informado indevidamente."_cp);

  const OptionEntry& cnpj = OptionOf(call, 'C');
  if (cnpj.option_class != kOptionAbsent) {
    if (!TakeNumber(cnpj, unit_flags, kUnitCnpj, options.cnpj))
      return std::string("Código CNPJ inválido ou informado indevidamente."_cp);
    options.cnpj_given = true;
  }

  const OptionEntry& observation = OptionOf(call, 'O');
  if (observation.option_class != kOptionAbsent) {
    if (!TakeObservation(observation.value, options.observation))
      return std::string("Observação inválida ou excede 32 caracteres."_cp);
    options.observation_given = true;
  }

  const OptionEntry& institution = OptionOf(call, 'I');
  // NormalizeUserId returning a negative value refuses the -I value with the destination message.
  if (institution.value.size() >= kMinimumInstitution) {
    std::array<char, kInstitutionWidth> internal{};
    if (NormalizeUserId(internal, institution.value, 0) < 0)
      return std::string("Destinação inválida ou não autorizada."_cp);
    options.institution = internal;
    options.institution_given = true;
  }
  // -V that carries a value does not ask for verification only.
  options.verification_only = OptionPresent(call, 'V') && OptionOf(call, 'V').value.empty();
  return {};
}

// The first match wins, in this order: internal destination, then institution, then -E, then -T.
int SendOperationOf(const RoutineCall& call, const SendOptions& options) {
  if (!options.destination.empty()) return kOperationInternalSend;
  if (options.institution_given) return kOperationSendToInstitution;
  if (OptionPresent(call, 'E')) return kOperationSendThree;
  if (OptionPresent(call, 'T')) return kOperationTestSend;
  return kOperationSend;
}
