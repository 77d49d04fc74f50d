// Routine E: the sessions of the volumes and what follows the last one.
#include "console/engine/send_routine.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/cp1252_literal.h"
#include "common/tdes.h"
#include "console/engine/result_message.h"
#include "console/engine/send_preparation.h"
#include "console/engine/session.h"
#include "console/engine/volume_preparation.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "protocol/session_status.h"
#include "protocol/transfer_file.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The protocol number the server assigned: 8 characters at offset 154 of
// its last control record, and a line end. A file that cannot be written
// does not undo the send; it is reported, and an older number left under
// that name is removed so that no one takes it for this send's.
void WriteProtocolNumber(RunState& state, const std::string& path, std::string_view protocol) {
  bool written = false;
  if (std::unique_ptr<std::FILE, FileCloser> file{std::fopen(path.c_str(), "w")}) {
    written = std::fprintf(file.get(), "%.8s\n", std::string(protocol).c_str()) == 9;
    written = std::fclose(file.release()) == 0 && written;
  }
  if (written) return;
  std::error_code error;
  std::filesystem::remove(path, error);
  ReportMessage(state, kReportLog | kReportEvenQuiet, std::string("Impossível gravar o arquivo "_cp) + path + '.');
}

// The size of a volume of a resumed send: what its transfer file holds.
std::int64_t ResumedVolumeSize(const RunState& state, const RoutineRun& run) {
  std::int64_t header = PaddedLength(static_cast<std::int64_t>(run.header_data_length));
  std::int64_t size = TransferContentLength(run.transfer_file, static_cast<std::size_t>(header), state.logon.session_key);
  return size < 0 ? 0 : size;
}

void RemoveTransferFiles(const RunState& state, int count) {
  std::error_code error;
  for (int volume = 1; volume <= count; ++volume) std::filesystem::remove(VolumeFilePath(state.files.volume, volume), error);
}

}  // namespace

int RunSendRoutine(RunState& state, RoutineRun& run) {
  SendPlan plan;
  if (int prepared = PrepareSend(state, run, plan); prepared != kSendPrepared) return prepared;

  const bool resumed = plan.options.operation == kOperationResumedSend ||
                       plan.options.operation == kOperationResumedTestSend;
  run.operation = plan.options.operation;
  run.compression_mode = plan.compression_mode;  // mode 1: the preparation set the flag
  if (!resumed) PutText(run.record, kRecTransaction, TransactionOfOperation(state.configuration, run.operation));
  run.opening_detail = 0;
  run.header_data_length = plan.header_length;
  run.input_size = plan.input_size;
  run.volume_count = plan.volume_count;
  run.local_file = plan.input;

  RecoveryRecord recovery;
  recovery.kind = run.operation < kOperationResumedTestSend ? kRecoverySend : kRecoveryTestSend;
  recovery.volume_count = plan.volume_count;
  recovery.total_size = plan.input_size;
  recovery.header_length = static_cast<int>(plan.header_length);
  recovery.key = state.logon.session_key;
  bool recorded = resumed;  // the settings file holds a record of this send
  // Another program's pending record stays; this send then cannot be resumed.
  RecoveryRecord stored;
  const bool keep_foreign = plan.volume_count > 1 &&
                            ReadStoredRecovery(state.files.settings, stored) == StoredRecovery::kForeign;
  if (keep_foreign)
    ReportMessage(state, kReportLog | kReportEvenQuiet,
                  "Recover de outro programa mantido: este envio não poderá ser retomado."_cp);

  ControlRecord prepared = run.record;
  int result = kSessionDone;
  for (int volume = plan.first_volume;; ++volume) {
    run.record = prepared;
    run.volume = volume;
    run.first_volume = volume == 1;
    run.transfer_file = VolumeFilePath(state.files.volume, volume);
    run.volume_size = plan.volume_size > 0 ? VolumeBytes(volume, plan.volume_count, plan.input_size, plan.volume_size)
                                           : ResumedVolumeSize(state, run);
    result = RunSession(state, run);
    if (result != kSessionDone || volume >= plan.volume_count) break;

    // The next volumes continue the protocol the server gave this one.
    std::string_view protocol = FieldOf(run.record, kRecTransaction);
    PutText(prepared, kRecTransaction, protocol);
    if (run.operation == kOperationResumedSend) run.operation = kOperationSend;
    if (run.operation == kOperationResumedTestSend) run.operation = kOperationTestSend;
    std::copy(protocol.begin(), protocol.end(), recovery.protocol.begin());
    recovery.volume = volume + 1;
    if (!keep_foreign) recorded = WriteRecoveryRecord(state.files.settings, recovery) || recorded;
  }

  // A resumed send that the server already holds whole is over as well.
  const bool already_complete = resumed && result == kSessionReservation &&
                                run.messages.header.status == kStatusAlreadySent;
  if (result == kSessionDone || already_complete) {
    RemoveTransferFiles(state, plan.volume_count);
    if (recorded) ClearRecoveryRecord(state.files.settings);
  }
  if (result == kSessionDone && plan.options.destination.empty())
    WriteProtocolNumber(state, plan.protocol_file, FieldOf(run.record, kRecTransaction));
  SetMessageText(state, ResultMessage(state, run));
  // A reservation counts as done for routines L and T only.
  return result == kSessionReservation ? kSessionFailed : result;
}
