// The logon step and the storing of the authorization flags.
#include "console/engine/logon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/cp1252_literal.h"
#include "common/my_sock.h"
#include "common/number_text.h"
#include "common/session_key.h"
#include "common/text_field.h"
#include "common/user_id.h"
#include "console/run_state.h"

namespace {

// Field indexes into the unit table row: the document code list, and the list used for routine E
// with -I.
inline constexpr int kUnitCodeListField = 2;
inline constexpr int kUnitDestinationListField = 3;
// Unit flag bit which, without a code list in the row, grants every document as "****".
inline constexpr int kUnitAllDocuments = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
std::string_view Value(const RunState& state, char letter) { return OptionOf(state.call, letter).value; }

void PutPadded(std::span<char> field, std::string_view text) {
  // Space-fills the whole field first; text longer than the field is cut to fit.
  std::fill(field.begin(), field.end(), ' ');
  std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

// The identity a credentials file must carry to be ours: "MARLUNE", the
// program-version digits and the machine's address.
bool ReadIdentity(RunState& state, CredentialsIdentity& identity) {
  identity.version_digits = ProgramVersionDigits(state.program_version);
  // A nonzero result is an error code and is shown in the message.
  int error = GetLocalHostAddress(&identity.address, nullptr, 0);
  if (error == 0) return true;
  FormatMessageText(state, "Erro na inicialização do TCP/IP código %d."_cp.data(), error);
  return false;
}

// User and password typed for this run: from -U and -S, or -J and -K.
bool TakeTypedOperator(RunState& state, std::string_view user, std::string_view password) {
  OperatorLogon& logon = state.logon;
  std::string shown(user);
  // Only the unit part is checked for shape, and normalization must give a positive result. The
  // message shows the user as typed.
  if (!UnitPartValid(user) || NormalizeUserId(logon.user, user, 0) <= 0) {
    FormatMessageText(state, "Usuário %s inválido."_cp.data(), shown.c_str());
    return false;
  }
  if (!PasswordLengthValid(password)) {
    FormatMessageText(state, "Senha do Usuário %s não informada ou inválida."_cp.data(), shown.c_str());
    return false;
  }
  // The password is kept space-padded to its field's width.
  PutPadded(logon.password, password);
  return true;
}

// Routine L: the operator of -U and -S (or the public operator of -P), an
// optional new password, and a fresh credentials file.
bool IdentifyForRoutineL(RunState& state, const CredentialsIdentity& identity) {
  OperatorLogon& logon = state.logon;
  std::string_view user = Value(state, 'U');
  std::string_view password = Value(state, 'S');
  // -P with neither -U nor -S logs on as the public operator, whose user and password come from
  // the configuration.
  if (OptionPresent(state.call, 'P') && !OptionPresent(state.call, 'U') && !OptionPresent(state.call, 'S')) {
    user = ConfigValue(state.configuration, "Operador", "Publico");
    password = ConfigValue(state.configuration, "Senha", "Publico");
  }
  if (user.empty()) {
    SetMessageText(state, "Usuário não informado."_cp);
    return false;
  }
  if (!TakeTypedOperator(state, user, password)) return false;

  if (OptionPresent(state.call, 'N')) {
    std::string_view fresh = Value(state, 'N');
    // A new password must have a valid length and differ from the current one.
    if (!PasswordLengthValid(fresh) || fresh == password) {
      SetMessageText(state, "Nova senha inválida ou repete a anterior."_cp);
      return false;
    }
    PutPadded(logon.new_password, fresh);
    logon.changing_password = true;
  }
  // The credentials file keeps 8 characters of the new password when changing, else of the current
  // one, so later runs log on with the password being set.
  std::string_view kept(logon.changing_password ? logon.new_password.data() : logon.password.data(), 8);
  logon.credentials = MakeCredentials(identity, std::string_view(logon.user.data(), logon.user.size()), kept);
  if (WriteCredentials(logon.credentials_path, state.file_key, logon.credentials) != kCredentialsOk) {
    FormatMessageText(state, "Erro na gravação do arquivo %s."_cp.data(), logon.credentials_path.c_str());
    return false;
  }
  return true;
}

// Any other routine: the operator of the credentials file.
bool IdentifyFromCredentials(RunState& state, const CredentialsIdentity& identity) {
  OperatorLogon& logon = state.logon;
  // A credentials file that cannot be read and one written for another identity get different
  // messages.
  if (ReadCredentials(logon.credentials_path, state.file_key, logon.credentials) != kCredentialsOk) {
    SetMessageText(state, "Identificação (logon) do usuário não efetuada ou desconsiderada."_cp);
    return false;
  }
  if (!CredentialsMatch(logon.credentials, identity)) {
    SetMessageText(state, "Identificação do usuário inválida ou efetuada em outro ambiente."_cp);
    return false;
  }
  // User and password come from fixed offsets of the credentials, not from the call's options.
  std::copy_n(logon.credentials.data() + kCredUser.offset, logon.user.size(), logon.user.begin());
  std::copy_n(logon.credentials.data() + kCredPassword.offset, logon.password.size(), logon.password.begin());
  return true;
}

// The session key of the run: the interrupted transfer's, or a fresh one
// seeded from the clock and mixed with the password.
void MakeSessionKey(RunState& state) {
  OperatorLogon& logon = state.logon;
  // A pending recovery reuses the key stored with it instead of making a new one.
  if (state.settings.recovery_pending) {
    logon.session_key = state.settings.recovery_session_key;
    return;
  }
  auto mixing = std::span(reinterpret_cast<const unsigned char*>(logon.password.data()), logon.password.size());
  // The password bytes are mixed into the pseudo-random key, so MakeSessionKey must follow
  // identification. Key parity is set afterwards.
  FillPseudoRandom(logon.session_key, mixing, 0);
  SetKeyParity(logon.session_key);
}

// Unit flags and code list from the unit table row of the user's first 5
// characters.
void ReadUnit(RunState& state) {
  OperatorLogon& logon = state.logon;
  ConfigFields row;
  // The row is looked up by the user's first five characters; the returned count tells how many
  // fields were found.
  int fields = ConfigRow(state.configuration, kTabUni, 1, 4, std::string_view(logon.user.data(), 5), row);
  // Without a flags field the unit flags are 1; a negative value becomes 0.
  logon.unit_flags = fields >= 2 ? std::max(0, ParseDecimal(row[1], -1)) : 1;
  bool destination = state.call.routine_letter == 'E' && OptionPresent(state.call, 'I');
  int list = destination ? kUnitDestinationListField : kUnitCodeListField;
  if (fields > list)
    logon.unit_codes.assign(row[list]);
  else
    logon.unit_codes = (logon.unit_flags & kUnitAllDocuments) ? "****" : "";
}

bool StoreAuthorization(RunState& state, const ControlRecord& answer) {
  const RoutineCall& call = state.call;
  // With -Y, -J or -K nothing is stored, and the call still succeeds.
  if (OptionPresent(call, 'Y') || OptionPresent(call, 'J') || OptionPresent(call, 'K')) return true;
  OperatorLogon& logon = state.logon;
  // The authorization flags arrive in the answer's new-password field. They go both into the
  // in-memory copy and into the credentials file, which is rewritten.
  std::string_view flags = FieldOf(answer, kRecNewPassword);
  std::copy(flags.begin(), flags.end(), logon.credentials.begin() + kCredAuthorization.offset);
  std::copy(flags.begin(), flags.end(), logon.authorization.begin());
  if (WriteCredentials(logon.credentials_path, state.file_key, logon.credentials) == kCredentialsOk) return true;
  FormatMessageText(state, "Erro na gravação do arquivo %s."_cp.data(), logon.credentials_path.c_str());
  return false;
}

}  // namespace

bool UnitPartValid(std::string_view typed_user) {
  // The unit part is the text before the first '.' or '/'. It must be nine letters or digits
  // starting with a digit, or five letters, so "ABCDE.X" passes.
  std::string_view unit = typed_user.substr(0, typed_user.find_first_of("./"));
  if (unit.size() == 9 && IsDigit(unit[0]))
    return std::all_of(unit.begin(), unit.end(), [](char c) { return IsDigit(c) || IsAsciiLetter(c); });
  if (unit.size() == 5) return std::all_of(unit.begin(), unit.end(), IsAsciiLetter);
  return false;
}

bool PasswordLengthValid(std::string_view password) {
  return password.size() >= kPasswordMin && password.size() <= kPasswordMax;
}

bool Logon(RunState& state, int mode, const ControlRecord* answer) {
  OperatorLogon& logon = state.logon;
  // Store mode needs an answer record and does nothing else.
  if (mode == kLogonModeStore) return answer != nullptr && StoreAuthorization(state, *answer);

  const RoutineCall& call = state.call;
  logon.credentials_path = CredentialsPath(state.files.configuration);
  // Routine L with an empty -U and no -S is a logout. The credentials file is removed, and a
  // missing file is not an error. The routine letter changes, and false ends the run with the
  // message.
  if (mode == kLogonModeRoutineL && OptionPresent(call, 'U') && OptionOf(call, 'U').length == 0 &&
      !OptionPresent(call, 'S')) {
    std::remove(logon.credentials_path.c_str());
    SetMessageText(state, "Desconsiderados eventuais logons anteriores.");
    state.call.routine_letter = kLogoutDoneLetter;
    return false;
  }
  CredentialsIdentity identity;
  if (!ReadIdentity(state, identity)) return false;

  // -J and -K together force the alternative mode whatever mode was asked for.
  if (OptionPresent(call, 'J') && OptionPresent(call, 'K')) mode = kLogonModeAlternative;
  bool identified = false;
  if (mode == kLogonModeAlternative)
    identified = TakeTypedOperator(state, Value(state, 'J'), Value(state, 'K'));
  else if (mode == kLogonModeRoutineL)
    identified = IdentifyForRoutineL(state, identity);
  else
    identified = IdentifyFromCredentials(state, identity);
  if (!identified) return false;

  MakeSessionKey(state);
  ReadUnit(state);
  if (mode == kLogonModeAlternative)
    logon.authorization.fill('0');
  else
    std::copy_n(logon.credentials.data() + kCredAuthorization.offset, 8, logon.authorization.begin());
  logon.mode = mode;
  return true;
}
