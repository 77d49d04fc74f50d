// Routine T: the test operation, its session, the odd-detail notice, the
// protocol line of form E and the password-expiry note.
#include "console/engine/test_routine.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/cp1252_literal.h"
#include "common/date_text.h"
#include "common/number_text.h"
#include "console/engine/list_routine.h"
#include "console/engine/receive_routine.h"
#include "console/engine/receive_sink.h"
#include "console/engine/result_message.h"
#include "console/engine/session.h"
#include "console/exit_codes.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "protocol/session_status.h"

namespace {

// The operation numbers of the test options; TestOperationOf chooses among them.
inline constexpr int kOperationTestR = 76;
inline constexpr int kOperationTestConnectivity = 72;
inline constexpr int kOperationTestTransaction = 63;
inline constexpr int kOperationTestLogon = 66;
inline constexpr int kOperationTestVersion = 71;
inline constexpr int kOperationTestS = 73;
inline constexpr int kOperationTestE = 64;

// An 8-character date read as yyyymmdd; the byte at 193 may hold a one-digit limit in days.
inline constexpr RecordField kRecExpiry{184, 8};
inline constexpr std::size_t kRecExpiryLimitDigit = 193;
// The 80 characters that WriteProtocolLine stores for the E test.
inline constexpr RecordField kRecTestLine{134, 80};
inline constexpr std::int64_t kSecondsOfADay = 86400;

// Writes at most 80 characters and a line end; any failure removes the file and is reported, even
// in quiet runs.
void WriteProtocolLine(RunState& state, const std::string& path, std::string_view text) {
  bool written = false;
  if (std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::fopen(path.c_str(), "w"), std::fclose}) {
    written = std::fprintf(file.get(), "%.80s\n", std::string(text).c_str()) >= 0;
    written = std::fclose(file.release()) == 0 && written;
  }
  if (written) return;
  std::remove(path.c_str());
  ReportMessage(state, kReportLog | kReportEvenQuiet, std::string("Impossível gravar o arquivo "_cp) + path + ".");
}

}  // namespace

// The first option in the order R, C, T, U, V, S decides: "-S -E" with a positional argument gives
// kOperationDetail, "-S -E" alone 64, "-S" alone 73; no option gives 0.
int TestOperationOf(const RoutineCall& call) {
  if (OptionPresent(call, 'R')) return kOperationTestR;
  if (OptionPresent(call, 'C')) return kOperationTestConnectivity;
  if (OptionPresent(call, 'T')) return kOperationTestTransaction;
  if (OptionPresent(call, 'U')) return kOperationTestLogon;
  if (OptionPresent(call, 'V')) return kOperationTestVersion;
  if (OptionPresent(call, 'S'))
    return !OptionPresent(call, 'E') ? kOperationTestS : call.positional.count > 0 ? kOperationDetail : kOperationTestE;
  return 0;
}

int PasswordExpiryNote(const ControlRecord& answer, int limit_days, std::time_t now, std::string& text) {
  std::string_view date = FieldOf(answer, kRecExpiry);
  // The year is compared as text, so "2100" and later mean the password never expires.
  if (date.substr(0, 4) > "2099") {
    text += " A senha nunca expira.";
    return kExitNotice;
  }
  std::int64_t expiry = 0;
  char note[kMessageTextSize];
  if (ParseTimestamp(expiry, date, 8) != kTimestampOk) {
    text += " Data de expiração da senha ("_cp;
    text += date;
    text += ") inválida"_cp;
    return kExitFailure;
  }
  // Days are rounded up: an expiry 1.5 days ahead gives 2; a past date gives 0 or fewer.
  std::int64_t days = (expiry - static_cast<std::int64_t>(now) + kSecondsOfADay - 1) / kSecondsOfADay;
  char digit = answer[kRecExpiryLimitDigit];
  // A positive -D limit wins; otherwise the record's digit is used, and any other byte there gives
  // 0.
  int limit = limit_days > 0 ? limit_days : (digit >= '0' && digit <= '9' ? digit - '0' : 0);
  // The date is shown as day/month/year.
  std::snprintf(note, sizeof note, " A senha expira em %03" PRId64 " dias (%.2s/%.2s/%.4s).", days,
                std::string(date.substr(6, 2)).c_str(), std::string(date.substr(4, 2)).c_str(),
                std::string(date.substr(0, 4)).c_str());
  text += note;
  // Returns kExitNotice when the days left exceed the limit, and kExitDone otherwise.
  return days > limit ? kExitNotice : kExitDone;
}

int RunTestRoutine(RunState& state, RoutineRun& run) {
  const RoutineCall& call = state.call;
  run.operation = TestOperationOf(call);
  if (run.operation == 0) return kExitInvalidCall;

  ReceiveTarget target;
  // A positional argument is accepted only for kOperationDetail, and only when it is not empty,
  // resolves, and is not a directory.
  if (call.positional.count > 0) {
    if (run.operation != kOperationDetail || call.positional.values[0].empty() ||
        ResolveReceiveTarget(state, target) != kExitDone || target.directory) {
      SetMessageText(state, "Arquivo inválido ou informado erroneamente."_cp);
      return kExitRefused;
    }
  }
  std::string_view transaction = TransactionOfOperation(state.configuration, run.operation);
  const std::string& asked = OptionOf(call, 'T').value;
  // The -T value replaces the configured transaction only for the transaction test.
  if (run.operation == kOperationTestTransaction && !asked.empty()) transaction = asked;
  // A transaction starting with "*" goes out as an empty field.
  PutText(run.record, kRecTransaction, transaction.starts_with("*") ? std::string_view() : transaction);
  run.opening_detail = 0;

  ReceiptPlan plan = ZippedListPlan(run.operation, target.path, state.files.volume);
  // The receipt is built for every test, but only kOperationDetail uses it as the sink.
  FileReceipt receipt(state, run, plan);
  if (run.operation == kOperationDetail) {
    // Mode 1 keeps the compression flag the routine set in the record.
    run.compression_mode = 1;
    run.sink = &receipt;
    run.local_file = target.path;
  }
  int result = RunSession(state, run);
  // The receipt is a local, so the run keeps no pointer to it.
  run.sink = nullptr;
  std::string text = ResultMessage(state, run);
  // A reservation counts as success for this routine.
  if (result == kSessionDone || result == kSessionReservation) {
    // An odd detail from the server turns the result into a notice.
    if (run.messages.header.detail & 1) result = kExitNotice;
    if (run.operation == kOperationTestE) {
      const std::string& named = OptionOf(call, 'P').value;
      // A -P value names the file; otherwise the run's protocol-number file is used.
      WriteProtocolLine(state, named.empty() ? state.files.protocol_number : named, FieldOf(run.record, kRecTestLine));
    }
    if ((run.operation == kOperationTestTransaction || run.operation == kOperationTestLogon) &&
        OptionPresent(call, 'D')) {
      const std::string& limit = OptionOf(call, 'D').value;
      // An empty -D value gives 0, which leaves the limit to the record's digit.
      int days = limit.empty() ? 0 : ParseDecimal(limit, static_cast<int>(limit.size()));
      // The expiry note's code replaces the result, including an odd-detail notice.
      result = PasswordExpiryNote(run.record, days, std::time(nullptr), text);
    }
  }
  SetMessageText(state, text);
  return result;
}
