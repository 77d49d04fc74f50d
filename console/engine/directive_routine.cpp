// Routine D: the update download and the directives on a protocol.
#include "console/engine/directive_routine.h"

#include <filesystem>
#include <string>

#include "common/cp1252_literal.h"
#include "common/number_text.h"
#include "common/text_field.h"
#include "common/user_id.h"
#include "console/document_access.h"
#include "console/engine/receive_routine.h"
#include "console/engine/receive_sink.h"
#include "console/engine/result_message.h"
#include "console/engine/session.h"
#include "console/exit_codes.h"
#include "console/run_state.h"
#include "protocol/session_status.h"

namespace {

// Stores the message and hands back the routine's code. The default is the refusal code; the A/R/P
// rule and the authorization check pass kExitFailure instead.
int Refuse(RunState& state, std::string_view text, int code = kExitRefused) {
  SetMessageText(state, text);
  return code;
}

// The typed institution is upper-cased and normalized into a 20-character internal form. When
// NormalizeUserId reports a negative result, the upper-cased text is stored as typed instead.
void PutInstitution(ControlRecord& record, const std::string& typed) {
  std::array<char, 20> internal{};
  if (NormalizeUserId(internal, UpperCasedAscii(typed), 0) >= 0)
    PutText(record, kRecSecondUser, std::string_view(internal.data(), internal.size()));
  else
    PutText(record, kRecSecondUser, UpperCasedAscii(typed));
}

}  // namespace

int PrepareDirective(RunState& state, RoutineRun& run) {
  const RoutineCall& call = state.call;
  // -V returns at once, so an update needs no protocol number and passes no authorization check.
  if (OptionPresent(call, 'V')) {
    run.operation = kOperationUpdate;
    return kExitDone;
  }
  if (OptionPresent(call, 'D')) {
    DocumentRequest request;
    request.document = OptionOf(call, 'D').value;
    request.unit_codes = state.logon.unit_codes;
    request.unit_flags = state.logon.unit_flags;
    DocumentAccess access;
    // Only a result of 1 accepts the document; any other value refuses it with the typed code in
    // the message.
    if (CheckDocumentAccess(state.configuration, request, access, run.record) != 1) {
      FormatMessageText(state, "Código de documento %s inválido."_cp.data(), OptionOf(call, 'D').value.c_str());
      return kExitRefused;
    }
  }
  const std::string& institution = OptionOf(call, 'I').value;
  // Authorization level: 2 with -G, 0 with -D alone, otherwise 1. Level 0 skips the check at the
  // end, unless -E raises it to 1.
  int level = OptionPresent(call, 'G') ? 2 : OptionPresent(call, 'D') ? 0 : 1;
  if (OptionPresent(call, 'E')) {
    const std::string& event = OptionOf(call, 'E').value;
    // The event must be exactly two digits with a value of at least 1, so "00", "7" and "123" are
    // refused.
    if (event.size() != 2 || !AllDigits(event) || ParseDecimal(event, 2) < 1)
      return Refuse(state, "Informação de evento [-E] omitida ou inválida."_cp);
    PutText(run.record, kRecSelector, event);
    const std::string& situation = OptionOf(call, 'S').value;
    run.operation = kOperationEvent;
    // A situation of "*" switches to operation 80 with qualifier "4". Otherwise -S, when given,
    // must be five digits.
    if (situation == "*") {
      PutText(run.record, kRecQualifier, "4");
      run.operation = kOperationEventAnySituation;
    } else if (OptionPresent(call, 'S')) {
      if (situation.size() != 5 || !AllDigits(situation)) return Refuse(state, "Informação de erro [-S] inválida."_cp);
      PutText(run.record, kRecSituation, situation);
    }
    if (!institution.empty()) PutInstitution(run.record, institution);
    level = std::max(level, 1);
  } else if (institution.size() > 4) {
    PutInstitution(run.record, institution);
    run.operation = kOperationDestine;
  } else {
    // Each OptionPresent counts as 0 or 1, so zero or several of A/R/P give a count other than 1
    // and are refused. -P stores no selector.
    int chosen = OptionPresent(call, 'P') + OptionPresent(call, 'R') + OptionPresent(call, 'A');
    if (chosen != 1) return Refuse(state, "Deve ser indicada apenas uma das opções A/R/P"_cp, kExitFailure);
    if (OptionPresent(call, 'R')) PutText(run.record, kRecSelector, "31");
    if (OptionPresent(call, 'A')) PutText(run.record, kRecSelector, "98");
    run.operation = OptionPresent(call, 'G') ? kOperationProtocolDirectiveAdministration : kOperationProtocolDirective;
  }
  const std::string& protocol = OptionOf(call, 'N').value;
  // The protocol must be at most eight digits with a value of at least 1. It is parsed again below
  // to be stored.
  if (protocol.size() > 8 || !AllDigits(protocol) || ParseDecimal64(protocol, static_cast<int>(protocol.size())) < 1)
    return Refuse(state, "Número de protocolo omitido ou inválido."_cp);
  PutDigits(run.record, kRecProtocol, ParseDecimal64(protocol, static_cast<int>(protocol.size())));
  // Authorization comes last, so any invalid option is reported before a missing authorization.
  if (level > 0 && !AuthorizedFor(state, level))
    return Refuse(state, "Usuário não autorizado para operações de administração."_cp, kExitFailure);
  return kExitDone;
}

int RunDirectiveRoutine(RunState& state, RoutineRun& run) {
  if (int prepared = PrepareDirective(state, run); prepared != kExitDone) return prepared;
  PutText(run.record, kRecTransaction, TransactionOfOperation(state.configuration, run.operation));
  run.opening_detail = 0;

  ReceiptPlan plan;
  FileReceipt receipt(state, run, plan);
  if (run.operation == kOperationUpdate) {
    ReceiveTarget target;
    if (int resolved = ResolveReceiveTarget(state, target); resolved != kExitDone) return resolved;
    // When the target is a directory, the update is written as "<stem>.exe" inside it.
    if (target.directory) target.path = (std::filesystem::path(target.path) / (state.stem + ".exe")).string();
    plan.operation = run.operation;
    plan.compression_mode = 2;
    plan.target = target.path;
    plan.volume_file = state.files.volume;
    run.compression_mode = 2;
    run.sink = &receipt;
    run.local_file = target.path;
  }
  int result = RunSession(state, run);
  // The receipt is a local that dies when this function returns, while run outlives it, so the
  // sink is cleared right after the session.
  run.sink = nullptr;
  SetMessageText(state, ResultMessage(state, run));
  // A reservation result is reported as a failed session; every other result passes through
  // unchanged.
  return result == kSessionReservation ? kSessionFailed : result;
}
