// The common course of the server routines, routine L and D -C.
#include "console/engine/routine_engine.h"

#include <algorithm>

#include "common/cp1252_literal.h"
#include "common/text_field.h"
#include "console/engine/configuration_download.h"
#include "console/engine/directive_routine.h"
#include "console/engine/list_routine.h"
#include "console/engine/logon.h"
#include "console/engine/receive_routine.h"
#include "console/engine/result_message.h"
#include "console/engine/send_routine.h"
#include "console/engine/test_routine.h"
#include "console/engine/verify_routine.h"
#include "console/engine/session.h"
#include "console/exit_codes.h"
#include "console/load_configuration.h"
#include "console/run_state.h"
#include "protocol/operations.h"
#include "protocol/session_status.h"

namespace {

// Logon-type operations start with this detail. PrepareOperation then replaces it with 6 or 0 in
// the cases it checks after the logon branch.
inline constexpr std::int32_t kLogonOpeningDetail = 2;
inline constexpr std::int32_t kLogonOnlyOpeningDetail = 6;  // operations 60 to 62 outside routine V
// The first answer may carry the record and 1024 bytes of data, padded.
inline constexpr std::size_t kOpeningAnswerSize = kControlRecordSize + kAnswerDataMax + 8;

// The control record's template and the fields every session carries.
void PrepareRecord(RunState& state, RoutineRun& run) {
  const OperatorLogon& logon = state.logon;
  ControlTemplate fields;
  fields.configuration_version = state.settings.configuration_version;
  // When a pipe is in use (any state but kPipeNone), the record names kCredentialsProgram instead
  // of the program's own name.
  fields.program_name = state.pipe.state != kPipeNone ? kCredentialsProgram : std::string_view(state.program_name);
  fields.version_digits = ProgramVersionDigits(state.program_version);
  fields.user = std::string_view(logon.user.data(), logon.user.size());
  FillControlTemplate(run.record, fields);
  std::string_view new_password;
  // Without a password change, the new-password field is passed empty.
  if (logon.changing_password) new_password = std::string_view(logon.new_password.data(), logon.new_password.size());
  PutSessionFields(run.record, logon.session_key, std::string_view(logon.password.data(), logon.password.size()),
                   new_password);
}

// The operation's transaction and logon fields, and the opening detail.
void PrepareOperation(RunState& state, RoutineRun& run) {
  if (IsLogonOperation(run.operation)) {
    run.opening_detail = kLogonOpeningDetail;
    PutText(run.record, kRecLogonMark, kLogonMark);
    PutText(run.record, kRecTransactions,
            std::string_view(state.settings.transactions.data(), state.settings.transactions.size()));
    // Logon operations are always sent uncompressed, whatever the settings say.
    run.compression_mode = 0;
  } else {
    PutText(run.record, kRecTransaction, TransactionOfOperation(state.configuration, run.operation));
  }
  // This check runs after the logon branch, so its value overrides the 2 set there. An operation
  // in the kOperationConfiguration to kOperationLogon range outside routine V gets 6. Otherwise, a
  // transaction field that begins with an ASCII letter resets the detail to 0.
  if (run.operation >= kOperationConfiguration && run.operation <= kOperationLogon &&
      state.call.routine_letter != 'V')
    run.opening_detail = kLogonOnlyOpeningDetail;
  else if (IsAsciiLetter(run.record[kRecTransaction.offset]))
    run.opening_detail = 0;
}

// Only routines L and D -C reach this, because every other letter returns earlier in
// RunRoutineEngine. A password change needs routine L as well as changing_password, and -C selects
// the configuration download ahead of a plain logon.
int OperationOf(const RunState& state) {
  const RoutineCall& call = state.call;
  if (call.routine_letter == 'L' && state.logon.changing_password) return kOperationPasswordChange;
  if (OptionPresent(call, 'C')) return kOperationConfiguration;
  return kOperationLogon;
}

}  // namespace

// RunRoutineEngine hands E, R, V and T to their own routines and D without -C to the directive
// routine. Only L and D -C go through the common session below.
bool EngineRunsRoutine(const RoutineCall& call) {
  return call.routine_letter == 'L' || call.routine_letter == 'E' ||
         call.routine_letter == 'D' ||
         call.routine_letter == 'R' || call.routine_letter == 'V' || call.routine_letter == 'T';
}

int RunRoutineEngine(RunState& state) {
  RoutineRun run;
  PrepareRecord(state, run);
  // A negative buffer-size setting counts as 0. The buffer is never smaller than
  // kOpeningAnswerSize, so even a setting of 0 can hold the first answer.
  std::size_t chunk = static_cast<std::size_t>(std::max(state.settings.buffer_size, 0));
  if (!AllocateMessageBuffer(run.messages, std::max(chunk, kOpeningAnswerSize))) {
    SetMessageText(state, "Erro na alocação de memória do buffer de transmissão inválido."_cp);
    return kExitRefused;
  }
  if (state.call.routine_letter == 'E') return RunSendRoutine(state, run);
  if (state.call.routine_letter == 'R')
    return ReceiveAsksForList(state.call) ? RunListRoutine(state, run) : RunReceiveRoutine(state, run);
  if (state.call.routine_letter == 'V') return RunVerifyRoutine(state, run);
  if (state.call.routine_letter == 'T') return RunTestRoutine(state, run);
  // D without -C is the directive routine; D -C falls through to the configuration download below.
  if (state.call.routine_letter == 'D' && !OptionPresent(state.call, 'C')) return RunDirectiveRoutine(state, run);
  run.operation = OperationOf(state);
  PrepareOperation(state, run);

  // The download sink lives on this frame, so run.sink stays valid through RunSession and
  // StoreDownloadedConfiguration.
  ConfigurationDownload download(state);
  if (run.operation == kOperationConfiguration) {
    run.sink = &download;
    run.local_file = EncipheredConfigurationPath(state.files.configuration);
  }
  int result = RunSession(state, run);
  // Logon data and a downloaded configuration are stored only when the session ends done or with a
  // reservation. A storage failure returns before any final message is set.
  if (result == kSessionDone || result == kSessionReservation) {
    if (IsLogonOperation(run.operation) && !Logon(state, kLogonModeStore, &run.record)) return kExitRefused;
    if (run.operation == kOperationConfiguration) {
      if (int stored = StoreDownloadedConfiguration(state, download); stored != kExitDone) return stored;
    }
  }
  // The message is built before a reservation is turned into a failure, so it shows the session's
  // own status.
  SetMessageText(state, ResultMessage(state, run));
  // A reservation counts as done for routines L and T only.
  if (result == kSessionReservation && state.call.routine_letter != 'L' && state.call.routine_letter != 'T')
    result = kSessionFailed;
  return result;
}
