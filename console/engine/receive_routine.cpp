// Routine R receiving a file: options, target, operation and the sessions of
// its volumes.
#include "console/engine/receive_routine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/cp1252_literal.h"
#include "common/number_text.h"
#include "common/text_field.h"
#include "console/document_access.h"
#include "console/engine/option_document.h"
#include "console/engine/result_message.h"
#include "console/engine/send_options.h"
#include "console/engine/send_recovery.h"
#include "console/exit_codes.h"
#include "console/run_state.h"
#include "protocol/session_status.h"

namespace {

namespace fs = std::filesystem;

inline constexpr std::size_t kOpeningHashBlanks = 40;
inline constexpr std::size_t kOpeningPathMax = 255;
inline constexpr int kMaxReceivedVolumes = 9999;

// An -A value beginning with two backslashes names an internal destination. ChooseOperation then
// picks 36 or 39, and RunReceiveRoutine sends the program directory as opening data instead of the
// local target.
bool InternalDestination(const RoutineCall& call) { return OptionOf(call, 'A').value.starts_with("\\\\"); }

int Refuse(RunState& state, std::string_view text) {
  SetMessageText(state, text);
  return kExitRefused;
}

// Unlike Refuse, a missing authorization ends the routine with kExitFailure rather than
// kExitRefused.
int RefuseAuthorization(RunState& state) {
  SetMessageText(state, "Usuário não autorizado para operações de administração."_cp);
  return kExitFailure;
}

// The -D document or -A file code against the file table, for the
// operator's unit; both codes go to the record.
int CheckReceiveDocument(RunState& state, RoutineRun& run) {
  // Without -D, and without an -A that begins with a letter, no document is checked and the
  // routine goes on.
  if (!CallNamesDocument(state)) return kExitDone;
  DocumentAccess access;
  return CheckOptionDocument(state, run, access);
}

// The operation and its own fields: -E and -S for 45, -G for 47, the
// internal destination for 36 and 39. 0, or the code with MessageText set.
int ChooseOperation(RunState& state, RoutineRun& run, ReceiptPlan& plan, bool resumed) {
  const RoutineCall& call = state.call;
  // A resumed receipt is always operation 35, whatever -A, -E or -G say.
  if (resumed) {
    plan.operation = kOperationReceive;
    return kExitDone;
  }
  if (InternalDestination(call)) {
    // An internal destination needs the record's user field to begin with a letter.
    if (!IsAsciiLetter(run.record[kRecUser.offset])) return Refuse(state, "Destinação inválida ou não autorizada."_cp);
    plan.operation = OptionPresent(call, 'R') ? kOperationReceiveInternal : kOperationReceiveIntoDirectory;
    PutText(run.record, kRecQualifier, "0");
    return kExitDone;
  }
  if (OptionPresent(call, 'E')) {
    const std::string& event = OptionOf(call, 'E').value;
    // The event must be exactly two digits: "07" passes, while "7" or "7a" is refused.
    if (event.size() != 2 || !AllDigits(event)) return Refuse(state, "Evento a selecionar omitido ou inválido."_cp);
    if (!AuthorizedFor(state, 1)) return RefuseAuthorization(state);
    plan.operation = kOperationReceiveEvent;
    PutText(run.record, kRecSelector, event);
    // -S "*" puts qualifier 4, and five digits go to the situation field. Any other -S, or none,
    // leaves the record as it is.
    const std::string& situation = OptionOf(call, 'S').value;
    if (situation == "*")
      PutText(run.record, kRecQualifier, "4");
    else if (situation.size() == 5 && AllDigits(situation))
      PutText(run.record, kRecSituation, situation);
    return kExitDone;
  }
  // -G with level 2 gives 47. Without -A, -E or -G the operation stays the plan's default, 35.
  if (OptionPresent(call, 'G')) {
    if (!AuthorizedFor(state, 2)) return RefuseAuthorization(state);
    plan.operation = kOperationReceiveAdministration;
  }
  return kExitDone;
}

// The recorded receipt that -R with a -V value resumes.
int TakeRecovery(RunState& state, std::int64_t protocol, ReceiptPlan& plan) {
  // The stored record is usable only when it comes from the console, is a receipt, carries this
  // protocol in its 8 digits, and names a volume between 1 and its count.
  RecoveryRecord r;
  bool usable = ReadStoredRecovery(state.files.settings, r) == StoredRecovery::kConsole &&
                r.kind == kRecoveryReceive && ParseDecimal64(std::string_view(r.protocol.data(), 8), 8) == protocol &&
                r.volume >= 1 && r.volume <= r.volume_count;
  if (!usable)
    return Refuse(state, "Arquivo base para recuperação da recepção incompatível com opção acionada."_cp);
  // volumes_known stops FileReceipt::Open from taking the volume and count from the answer
  // instead.
  plan.volumes_known = true;
  plan.volume = r.volume;
  plan.volume_count = r.volume_count;
  return kExitDone;
}

// This is written before each further volume, so a run cut short can resume from that volume with
// the same session key.
void RecordNextVolume(RunState& state, const ReceiptPlan& plan, std::int64_t protocol, int next) {
  RecoveryRecord recovery;
  char digits[16];
  // Only the protocol's last 8 digits are kept, zero padded: 42 gives "00000042" and 123456789
  // gives "23456789".
  std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(protocol % 100000000));
  std::copy_n(digits, recovery.protocol.size(), recovery.protocol.begin());
  recovery.kind = kRecoveryReceive;
  recovery.volume = next;
  recovery.volume_count = plan.volume_count;
  recovery.total_size = plan.total_size;
  recovery.key = state.logon.session_key;
  WriteRecoveryRecord(state.files.settings, recovery);
}

// 40 blanks, then the full local target ("/." after a directory).
std::vector<unsigned char> OpeningData(const ReceiveTarget& target) {
  std::string path = target.path;
  // A directory "/data/in" is sent as "/data/in/.".
  if (target.directory) path += "/.";
  // A path longer than 255 characters keeps its last 255 characters.
  if (path.size() > kOpeningPathMax) path = path.substr(path.size() - kOpeningPathMax);
  std::vector<unsigned char> data(kOpeningHashBlanks, ' ');
  data.insert(data.end(), path.begin(), path.end());
  // The zero padding is not part of the length that RunReceiveRoutine records.
  data.resize(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(data.size()))), 0);
  return data;
}

}  // namespace

bool ReceiveAsksForList(const RoutineCall& call) {
  // -R with a -V value resumes a receipt instead, so it does not ask for a list.
  return OptionPresent(call, 'R') && OptionOf(call, 'V').value.empty() && !InternalDestination(call);
}

bool AuthorizedFor(const RunState& state, int level) {
  // The 8 authorization characters are read as a decimal number whose bits are then tested. Level
  // 1 needs the value 2 and level 2 needs the value 4, so "00000006" allows both levels and
  // "00000002" allows only level 1.
  int flags = ParseDecimal(std::string_view(state.logon.authorization.data(), state.logon.authorization.size()), 8);
  return flags > 0 && (flags & (2 * level)) != 0;
}

int ResolveReceiveTarget(RunState& state, ReceiveTarget& target) {
  const PositionalArguments& positional = state.call.positional;
  // With no positional argument the target is the current directory.
  std::string typed = positional.count >= 1 ? positional.values[0] : std::string();
  fs::path path = typed.empty() ? fs::path(state.current_directory) : fs::path(typed);
  if (path.is_relative()) path = fs::path(state.current_directory) / path;
  target.path = path.lexically_normal().string();
  // The trailing separator is dropped except for "/" itself. For example, "in/" typed in "/home/x"
  // gives "/home/x/in".
  if (target.path.size() > 1 && target.path.back() == '/') target.path.pop_back();

  std::error_code error;
  // The error is set for a missing path too, which the check below tells apart.
  fs::file_status status = fs::status(target.path, error);
  if (fs::is_directory(status)) {
    target.directory = true;
    return kExitDone;
  }
  // Any failure to stat other than a missing path refuses the base.
  if (error && error != std::errc::no_such_file_or_directory) {
    FormatMessageText(state, "Base (\"%s\") para recepção inválida."_cp.data(), target.path.c_str());
    return kExitRefused;
  }
  // An existing file that is not a directory is the target as it is.
  if (fs::exists(status)) return kExitDone;
  if (!typed.empty() && typed.back() == '/') {
    target.directory = true;
    // create_directories returns false when the directory already exists, so that case is told
    // apart by checking again.
    if (!fs::create_directories(target.path, error) && !fs::is_directory(target.path)) {
      FormatMessageText(state, "Impossível gravar no arquivo %s."_cp.data(), target.path.c_str());
      return kExitRefused;
    }
    return kExitDone;
  }
  // A missing plain file is accepted only when its parent directory exists.
  if (!fs::is_directory(fs::path(target.path).parent_path(), error)) {
    FormatMessageText(state, "Base (\"%s\") para recepção inválida."_cp.data(), target.path.c_str());
    return kExitRefused;
  }
  return kExitDone;
}

int ReceiveProtocolNumber(RunState& state, std::int64_t minimum, std::int64_t& protocol) {
  const RoutineCall& call = state.call;
  std::string text;
  // -N takes precedence over any protocol-number file.
  if (OptionPresent(call, 'N')) {
    text = OptionOf(call, 'N').value;
  } else {
    const std::string& named = OptionOf(call, 'P').value;
    const std::string& path = named.empty() ? state.files.protocol_number : named;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::fopen(path.c_str(), "r"), std::fclose};
    if (!file) {
      FormatMessageText(state, "Arquivo %s de protocolo não encontrado."_cp.data(), path.c_str());
      return kExitRefused;
    }
    char first[9] = {};
    // Only the first 8 bytes are read. Trailing newline, CR and blanks are then dropped, so a file
    // holding "12345\n" yields "12345".
    std::size_t got = std::fread(first, 1, 8, file.get());
    text.assign(first, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  // More than 8 characters, a non-digit, or a value below minimum is refused. With minimum 1,
  // "00000000" is refused.
  if (text.size() > 8 || !AllDigits(text) || ParseDecimal64(text, static_cast<int>(text.size())) < minimum)
    return Refuse(state, "Número de protocolo omitido ou inválido."_cp);
  protocol = ParseDecimal64(text, static_cast<int>(text.size()));
  return kExitDone;
}

int RunReceiveRoutine(RunState& state, RoutineRun& run) {
  const RoutineCall& call = state.call;
  // A resumption is -R with a -V value; -R alone asks for a list.
  const bool resumed = OptionPresent(call, 'R') && !OptionOf(call, 'V').value.empty();
  ReceiptPlan plan;
  // -R always compresses; otherwise the send options and settings decide.
  plan.compression_mode = OptionPresent(call, 'R') ? kCompressAlways : SendCompressionMode(call, state.settings.compression, "");
  plan.volume_file = state.files.volume;

  // The order is document, target, protocol and then recovery, because TakeRecovery needs the
  // protocol number.
  if (int checked = CheckReceiveDocument(state, run); checked != kExitDone) return checked;
  ReceiveTarget target;
  if (int resolved = ResolveReceiveTarget(state, target); resolved != kExitDone) return resolved;
  std::int64_t protocol = 0;
  if (int read = ReceiveProtocolNumber(state, 1, protocol); read != kExitDone) return read;
  if (resumed) {
    if (int taken = TakeRecovery(state, protocol, plan); taken != kExitDone) return taken;
    // The volumes of a receipt in several travel as they are.
    plan.compression_mode = kCompressNever;
  }
  const std::string& control = OptionOf(call, 'F').value;
  // A two-character -F in descending order is refused: "-F91" is refused and "-F19" passes.
  if (control.size() == 2 && control[1] < control[0]) {
    FormatMessageText(state, "Opção de controle -F%s"_cp.data(), control.c_str());
    return kExitRefused;
  }
  if (int chosen = ChooseOperation(state, run, plan, resumed); chosen != kExitDone) return chosen;
  // Operation 39 unzips into a directory, so its target must be one.
  if (plan.operation == kOperationReceiveIntoDirectory && !target.directory) {
    FormatMessageText(state, "Diretório %s para a recepção inválido."_cp.data(), target.path.c_str());
    return kExitRefused;
  }
  plan.target = target.path;
  plan.into_directory = target.directory;

  run.operation = plan.operation;
  run.compression_mode = plan.compression_mode;
  run.local_file = target.path;
  PutText(run.record, kRecTransaction, TransactionOfOperation(state.configuration, run.operation));
  // A transaction beginning with a letter zeroes the opening detail; any other keeps it.
  run.opening_detail = IsAsciiLetter(run.record[kRecTransaction.offset]) ? 0 : run.opening_detail;
  PutDigits(run.record, kRecProtocol, protocol);
  std::vector<unsigned char> opening;
  if (plan.operation == kOperationReceive || plan.operation == kOperationReceiveEvent ||
      plan.operation == kOperationReceiveAdministration) {
    // In kCompressUnlessZip mode the qualifier is set to "0" for 35, 45 and 47.
    if (plan.compression_mode == kCompressUnlessZip) PutText(run.record, kRecQualifier, "0");
    opening = OpeningData(target);
    run.opening_data = opening;
    // The length excludes the padding: it is 40 plus the path length, plus 2 for "/.", capped at
    // 255. For a directory "/data/in" that is 40 + 10 = 50.
    run.opening_data_length = kOpeningHashBlanks + std::min(target.path.size() + (target.directory ? 2 : 0), kOpeningPathMax);
  } else {
    // An internal destination: the program directory and the destination.
    std::string text = state.program_directory + ";" + OptionOf(call, 'A').value;
    // The text is cut so that it fits within kAnswerDataMax less 8 bytes.
    if (text.size() > kAnswerDataMax - 8) text.resize(kAnswerDataMax - 8);
    opening.assign(text.begin(), text.end());
    run.opening_data_length = opening.size();
    opening.resize(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(opening.size()))), 0);
    run.opening_data = opening;
  }
  const std::string& volume_size = OptionOf(call, 'V').value;
  // A numeric -V becomes the data size only for operation 35.
  if (plan.operation == kOperationReceive && AllDigits(volume_size))
    PutDigits(run.record, kRecDataSize, ParseDecimal64(volume_size, static_cast<int>(volume_size.size())));

  // Each volume's session starts from this record, so changes one session makes to run.record do
  // not carry into the next.
  const ControlRecord prepared = run.record;
  const int first_volume = plan.volume;
  // A resumed run counts as recorded, so that finishing it clears the stored recovery.
  bool recorded = resumed;
  int result = kSessionDone;
  for (;;) {
    run.record = prepared;
    PutDigits(run.record, kRecVolume, plan.volume);
    PutDigits(run.record, kRecVolumeCount, plan.volume_count);
    run.first_volume = plan.volume == first_volume;
    FileReceipt receipt(state, run, plan);
    run.sink = &receipt;
    result = RunSession(state, run);
    run.sink = nullptr;
    // When the server named the file, TargetFile is the file's path inside the directory.
    if (!receipt.TargetFile().empty()) run.local_file = receipt.TargetFile();
    // What a single volume cut short left in its work file is of no use: a
    // receipt starts again from its first byte. The volume files of a
    // receipt in several stay for its resumption.
    if (result != kSessionDone && plan.volume_count == 1 && !receipt.ChunkFile().empty() &&
        receipt.ChunkFile() != receipt.TargetFile()) {
      std::error_code ignored;
      fs::remove(receipt.ChunkFile(), ignored);
    }
    // The first answer settled the count; later answers do not move it.
    plan.volumes_known = true;
    // With a count of 3 starting at volume 1, there are sessions for volumes 1, 2 and 3, and
    // RecordNextVolume runs before 2 and before 3. Any failed session stops the loop.
    if (result != kSessionDone || plan.volume >= plan.volume_count || plan.volume >= kMaxReceivedVolumes) break;
    ++plan.volume;
    RecordNextVolume(state, plan, protocol, plan.volume);
    recorded = true;
  }
  // The recovery record is cleared only after the whole receipt succeeds; a failure leaves it for
  // -R -V.
  if (result == kSessionDone && recorded) ClearRecoveryRecord(state.files.settings);
  SetMessageText(state, ResultMessage(state, run));
  // A reservation counts as done for routines L and T only.
  return result == kSessionReservation ? kSessionFailed : result;
}
