// Routine E up to its sessions: checks, digest and header data, then the
// transfer files (console/engine/transfer_preparation.h).
#include "console/engine/send_preparation.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/cp1252_literal.h"
#include "common/number_text.h"
#include "common/session_key.h"
#include "common/text_field.h"
#include "console/document_access.h"
#include "console/engine/option_document.h"
#include "console/engine/session.h"
#include "console/engine/transfer_preparation.h"
#include "console/engine/volume_preparation.h"
#include "console/exit_codes.h"
#include "console/record_check.h"
#include "console/report_message.h"
#include "console/routine_offline.h"
#include "console/run_state.h"
#include "platform/exclusive_open.h"
#include "protocol/opening.h"

namespace {

namespace fs = std::filesystem;

// Only the last 253 characters of the input path follow the digest in the header data.
inline constexpr std::size_t kPathInHeaderMax = 253;
inline constexpr std::size_t kShortNameWidth = 12;
inline constexpr std::size_t kHeaderDataMax = kAnswerDataMax - 8;  // the padded header data fit the answer area
// Used as a bit mask against the operator's authorization number.
inline constexpr int kAdministrationLevel1 = 2;

// These record positions are used only by routine E, and their widths match the CNPJ and
// observation arrays of SendOptions.
inline constexpr RecordField kRecCnpj{170, 8};
inline constexpr RecordField kRecObservation{184, 32};

// The bytes and modification time that the digest was taken of.
struct InputStamp {
  std::uintmax_t size = 0;
  fs::file_time_type modified{};
  bool operator==(const InputStamp&) const = default;
};

// Errors are ignored. On failure the std::filesystem calls return uintmax_t(-1) and
// file_time_type::min(), so a vanished file gives a stamp that no longer equals one taken earlier.
InputStamp StampOf(const std::string& path) {
  std::error_code error;
  return {fs::file_size(path, error), fs::last_write_time(path, error)};
}

std::string FullPath(const RunState& state, const std::string& typed) {
  fs::path path(typed);
  // A relative path is resolved against the state's current directory. lexically_normal drops "."
  // and ".." without touching the disk.
  if (path.is_relative()) path = fs::path(state.current_directory) / path;
  return path.lexically_normal().string();
}

// The last at most 12 characters of the file name, leading blanks skipped.
std::string_view ShortName(std::string_view path) {
  // When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the
  // name. For example, "verylongfilename.txt" (20 characters) keeps its last 12, "filename.txt".
  // An all-blank name ends up empty, because find_first_not_of gives npos and min clamps it to the
  // size.
  std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.size() > kShortNameWidth) name = name.substr(name.size() - kShortNameWidth);
  return name.substr(std::min(name.size(), name.find_first_not_of(' ')));
}

void PutDateAndName(ControlRecord& record, std::string_view input) {
  std::time_t clock = std::time(nullptr);
  // The date is local time as twelve digits: four for the year, then two each for month, day, hour
  // and minute.
  struct tm now = *std::localtime(&clock);
  char date[64];
  std::snprintf(date, sizeof date, "%04d%02d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min);
  PutText(record, kRecLimitDate, date);
  PutText(record, kRecShortName, ShortName(input));
}

// Steps 1 and 2 of the input: it must be a file that is there.
int TakeInput(RunState& state, SendPlan& plan) {
  const PositionalArguments& positional = state.call.positional;
  std::error_code error;
  // is_regular_file with an error_code returns false both for a missing path and for a directory,
  // so both are refused here.
  if (positional.count < 1 || positional.values[0].empty() || !fs::is_regular_file(positional.values[0], error)) {
    SetMessageText(state, "Arquivo de entrada inválido ou não especificado."_cp);
    return kExitRefused;
  }
  plan.input = FullPath(state, positional.values[0]);
  // For a resume, TakeResume later replaces this size with the recorded total.
  plan.input_size = static_cast<std::int64_t>(fs::file_size(plan.input, error));
  int mode = SendCompressionMode(state.call, state.settings.compression, plan.input);
  // The zip-or-not choice is settled here by reading the file's head, so the plan only ever holds
  // 0 or 1.
  if (mode == kCompressUnlessZip) mode = LooksLikeZipArchive(plan.input) ? kCompressNever : kCompressAlways;
  plan.compression_mode = mode;
  return kSendPrepared;
}

// -R: the send recorded in Recover, from its volume, with its key.
int TakeResume(RunState& state, RoutineRun& run, SendPlan& plan) {
  RecoveryRecord& r = plan.recovery;
  // A resume needs a console-layout record of a send or test send, with a volume from 1 to the
  // count and a header length above 0. A foreign record, or nothing pending, is refused.
  bool usable = ReadStoredRecovery(state.files.settings, r) == StoredRecovery::kConsole &&
                (r.kind == kRecoverySend || r.kind == kRecoveryTestSend) && r.volume >= 1 &&
                r.volume <= r.volume_count && r.header_length > 0;
  if (!usable) {
    SetMessageText(state, "Arquivo base para recuperação do envio incompatível com opção acionada."_cp);
    return kExitRefused;
  }
  // The recorded key replaces the logon's key, because the volumes still to go belong to that key.
  state.logon.session_key = r.key;
  plan.options.operation = r.kind == kRecoverySend ? kOperationResumedSend : kOperationResumedTestSend;
  plan.first_volume = r.volume;
  plan.volume_count = r.volume_count;
  plan.input_size = r.total_size;
  plan.header_length = static_cast<std::size_t>(r.header_length);
  plan.compression_mode = kCompressNever;  // several volumes are never compressed
  plan.volume_size = 0;                    // each volume's size is read from its transfer file
  // The protocol and header length come from the record. No header data is rebuilt, and the origin
  // protocol is the default of eight zeros, because -N was never parsed on this path.
  PutText(run.record, kRecTransaction, std::string_view(r.protocol.data(), r.protocol.size()));
  PutDigits(run.record, kRecDataLength, r.header_length);
  PutText(run.record, kRecOriginProtocol,
          std::string_view(plan.options.origin_protocol.data(), plan.options.origin_protocol.size()));
  return kSendPrepared;
}

// The document of -D or -A: allowed for the operator's unit; its criterion
// checks the records. Skipped for an internal destination without -D.
int CheckDocumentAndRecords(RunState& state, RoutineRun& run, SendPlan& plan) {
  const RoutineCall& call = state.call;
  const bool internal = !plan.options.destination.empty();
  // An internal destination without -D skips both checks. With -D, only the document is checked,
  // and the records are left unchecked.
  if (internal && !OptionPresent(call, 'D')) return kSendPrepared;

  DocumentAccess access;
  // The last argument tells CheckOptionDocument whether -I was given.
  if (int refused = CheckOptionDocument(state, run, access, OptionPresent(call, 'I')); refused != kExitDone)
    return refused;
  if (internal) return kSendPrepared;

  RecordCheck check;
  check.path = plan.input;
  check.criterion = access.row[kArqCriterion];
  check.document = access.document.data();
  check.transfer_flags = access.transfer_flags;
  check.buffer = state.work_buffer;
  check.control_record = run.record;
  check.report = [&state](int flags, std::string_view text) { return ReportMessage(state, flags, text); };
  // Only a result of exactly 1 passes; any other value refuses with the message CheckRecords left
  // in check.
  if (CheckRecords(state.configuration, check) != 1) {
    SetMessageText(state, check.message);
    return kExitRefused;
  }
  // -V without a value stops here with kExitNotice. The message gives the record count only when
  // some records were counted.
  if (plan.options.verification_only) {
    if (check.records > 0)
      FormatMessageText(state, "Arquivo OK com %lld registros e %lld bytes.", static_cast<long long>(check.records),
                        static_cast<long long>(plan.input_size));
    else
      FormatMessageText(state, "Arquivo verificado com %lld bytes.", static_cast<long long>(plan.input_size));
    return kExitNotice;
  }
  return kSendPrepared;
}

// The SHA-1 of the input and the header data, enciphered once with the
// session key; their plain length goes to offset 220.
int MakeHeaderData(RunState& state, RoutineRun& run, SendPlan& plan, std::span<unsigned char> header,
                   std::size_t& enciphered) {
  std::string digest;
  // An unreadable input ends with a notice; every other failure of HashFile ends with a refusal.
  switch (HashFile(state, plan.input, digest, false)) {
    case kHashDone:
      break;
    case kHashUnreadable:
      return kExitNotice;
    default:
      return kExitRefused;  // missing, empty, or interrupted; HashFile left the message
  }
  std::string text;
  // A plain send puts the digest followed by the path's tail, so a 300-character path adds only
  // its last 253. An internal destination instead puts the path, a semicolon and the destination.
  if (plan.options.destination.empty()) {
    std::string_view path = plan.input;
    text = digest + std::string(path.substr(path.size() - std::min(path.size(), kPathInHeaderMax)));
  } else {
    text = plan.input + ";" + plan.options.destination;
  }
  // Longer text is cut to kHeaderDataMax. The header array's 8 bytes beyond that leave room for
  // the enciphered length that EncipherSessionData returns.
  plan.header_length = std::min(text.size(), kHeaderDataMax);
  std::copy_n(text.begin(), plan.header_length, header.begin());
  enciphered = EncipherSessionData(header, plan.header_length, state.logon.session_key);
  // The record carries the plain length, not the enciphered one.
  PutDigits(run.record, kRecDataLength, static_cast<std::int64_t>(plan.header_length));
  return kSendPrepared;
}

// The fields of the options that the record carries.
void PutOptionFields(RoutineRun& run, const SendPlan& plan) {
  const SendOptions& o = plan.options;
  PutText(run.record, kRecQualifier, o.destination.empty() ? " " : "3");
  if (o.institution_given) PutText(run.record, kRecSecondUser, std::string_view(o.institution.data(), o.institution.size()));
  if (o.cnpj_given) PutText(run.record, kRecCnpj, std::string_view(o.cnpj.data(), o.cnpj.size()));
  if (o.observation_given)
    PutText(run.record, kRecObservation, std::string_view(o.observation.data(), o.observation.size()));
  // The origin protocol is always written; without -N it is eight zeros.
  PutText(run.record, kRecOriginProtocol, std::string_view(o.origin_protocol.data(), o.origin_protocol.size()));
  if (plan.compression_mode == kCompressAlways) PutText(run.record, kRecCompression, "0");
}

// A file in use gives a notice; any other error code from TryExclusiveOpen gives a failure that
// quotes the code.
int CheckExclusiveOpen(RunState& state, const std::string& input) {
  int result = TryExclusiveOpen(input);
  if (result == kExclusiveOpenDone) return kSendPrepared;
  if (result == kExclusiveOpenInUse) {
    FormatMessageText(state, "Arquivo %s já está sendo acessado."_cp.data(), input.c_str());
    return kExitNotice;
  }
  FormatMessageText(state, "Erro %d na abertura exclusiva do arquivo %s."_cp.data(), result, input.c_str());
  return kExitFailure;
}

// A new send of several volumes rewrites the transfer files that a pending
// send of the console still needs: that send is given up first, so that no
// resume can mix the two.
void AbandonPendingSend(RunState& state) {
  RecoveryRecord pending;
  // Only a console-layout send or test send is given up and logged. Nothing pending, a foreign
  // record or a failed clear returns without a word.
  if (ReadStoredRecovery(state.files.settings, pending) != StoredRecovery::kConsole ||
      (pending.kind != kRecoverySend && pending.kind != kRecoveryTestSend) ||
      !ClearRecoveryRecord(state.files.settings))
    return;
  ReportFormatted(state, kReportLog | kReportEvenQuiet, "Abandonado o envio interrompido do protocolo %.8s.",
       std::string(pending.protocol.data(), pending.protocol.size()).c_str());
}

// Logon took the key of a pending record; one that is not in the console's
// layout holds no key of ours, so a new send gets a fresh one.
void RenewKeyAfterForeignRecord(RunState& state, RoutineRun& run) {
  // Acts only when the settings show a pending recovery and the stored value is foreign. The new
  // key is a pseudo-random fill mixed with the password, with parity set, and the record's session
  // fields are rewritten without a new password.
  RecoveryRecord stored;
  if (!state.settings.recovery_pending ||
      ReadStoredRecovery(state.files.settings, stored) != StoredRecovery::kForeign)
    return;
  OperatorLogon& logon = state.logon;
  auto mixing = std::span(reinterpret_cast<const unsigned char*>(logon.password.data()), logon.password.size());
  FillPseudoRandom(logon.session_key, mixing, 0);
  SetKeyParity(logon.session_key);
  PutSessionFields(run.record, logon.session_key, std::string_view(logon.password.data(), logon.password.size()), {});
}

int PrepareNewSend(RunState& state, RoutineRun& run, SendPlan& plan) {
  // Each later step depends on the earlier ones: the document check can end a -V run, the
  // operation picks the authorization check, and the volume count decides compression before the
  // header is made.
  if (std::string message = CheckSendOptions(state.call, state.logon.unit_flags, plan.options); !message.empty()) {
    SetMessageText(state, message);
    return kExitRefused;
  }
  if (int result = CheckDocumentAndRecords(state, run, plan); result != kSendPrepared) return result;
  plan.options.operation = SendOperationOf(state.call, plan.options);
  // The first 8 digits of the authorization must carry bit 2. For example, 3 passes (3 & 2 = 2)
  // and 4 fails (4 & 2 = 0).
  if (plan.options.operation == kOperationSendToInstitution &&
      (ParseDecimal(std::string_view(state.logon.authorization.data(), state.logon.authorization.size()), 8) &
       kAdministrationLevel1) == 0) {
    SetMessageText(state, "Usuário não autorizado para operações de administração."_cp);
    return kExitFailure;
  }

  plan.volume_size = state.settings.volume_size;
  std::int64_t count = VolumeCount(plan.input_size, plan.volume_size);
  // A single volume is always allowed. Several volumes are refused for an internal destination or
  // beyond kMaxVolumes.
  if (count > 1 && (!plan.options.destination.empty() || count > kMaxVolumes)) {
    FormatMessageText(state, "Arquivo %s muito grande.", plan.input.c_str());
    return kExitFailure;
  }
  plan.volume_count = static_cast<int>(count);
  // A send of several volumes goes uncompressed, and any pending console send is dropped before
  // its transfer files are rewritten.
  if (count > 1) {
    plan.compression_mode = kCompressNever;
    AbandonPendingSend(state);
  }

  // The stamp is taken before the digest, so a change to the input during hashing or transfer-file
  // preparation is caught at the end.
  const InputStamp stamp = StampOf(plan.input);
  std::array<unsigned char, kHeaderDataMax + 8> header{};
  std::size_t enciphered = 0;
  if (int result = MakeHeaderData(state, run, plan, header, enciphered); result != kSendPrepared) return result;
  PutDateAndName(run.record, plan.input);
  if (int result = CheckExclusiveOpen(state, plan.input); result != kSendPrepared) return result;
  PutOptionFields(run, plan);

  // Only the enciphered length of the header array is handed to the transfer files.
  std::span<const unsigned char> header_data = std::span(header).first(enciphered);
  int result = PrepareTransferFiles(state, run, plan, header_data);
  // After the transfer files exist, the input must still match its stamp, and its size must equal
  // the size from TakeInput. A file that grew from 1000 to 1200 bytes meanwhile fails here.
  if (result == kSendPrepared && !(StampOf(plan.input) == stamp && stamp.size == static_cast<std::uintmax_t>(plan.input_size))) {
    FormatMessageText(state, "Arquivo %s alterado durante a preparação do envio."_cp.data(), plan.input.c_str());
    result = kExitFailure;
  }
  return result;
}

}  // namespace

int PrepareSend(RunState& state, RoutineRun& run, SendPlan& plan) {
  const RoutineCall& call = state.call;
  const OptionEntry& protocol_file = OptionOf(call, 'P');
  // -P with an empty value falls back to the program's protocol-number file.
  plan.protocol_file = protocol_file.value.empty() ? state.files.protocol_number : protocol_file.value;

  // The record's user field, filled by PrepareRecord, decides whether an internal destination is
  // allowed.
  std::string_view user = FieldOf(run.record, kRecUser);
  if (std::string message = CheckSendDestination(call, user, plan.options); !message.empty()) {
    SetMessageText(state, message);
    return kExitRefused;
  }
  // The input is checked even for a resume, before -R is looked at.
  if (int result = TakeInput(state, plan); result != kSendPrepared) return result;
  if (OptionPresent(call, 'R')) return TakeResume(state, run, plan);
  // Only a new send renews a key taken from a foreign record; a resume keeps the recorded key.
  RenewKeyAfterForeignRecord(state, run);
  return PrepareNewSend(state, run, plan);
}
