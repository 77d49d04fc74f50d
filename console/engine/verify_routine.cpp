// Routine V: record fields, the session, the outcome and its protocol line.
#include "console/engine/verify_routine.h"

#include <cstdio>
#include <memory>

#include "common/cp1252_literal.h"
#include "common/number_text.h"
#include "common/text_field.h"
#include "console/document_access.h"
#include "console/engine/option_document.h"
#include "console/engine/result_message.h"
#include "console/engine/session.h"
#include "console/exit_codes.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "protocol/operations.h"
#include "protocol/session_status.h"

namespace {

// A mask tested against the answer's detail word. When this bit is clear, the verification counts
// as finding nothing.
inline constexpr std::int32_t kDetailFound = 2;  // the answer's detail bit: something was found

// Copies width raw bytes from offset with no trimming. The caller keeps offset plus width inside
// the record.
std::string Field(const ControlRecord& record, std::size_t offset, std::size_t width) {
  return std::string(record.data() + offset, width);
}

// A file that cannot be written does not undo the verification; it is
// reported, and an older number under that name removed.
void WriteProtocolLine(RunState& state, const std::string& path, const std::string& line) {
  // written stays false when the file cannot be opened. Both a complete fwrite and a successful
  // fclose are needed, because buffered data can still fail on close. release() passes the pointer
  // to that explicit fclose, so the unique_ptr does not close it a second time.
  bool written = false;
  if (std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::fopen(path.c_str(), "w"), std::fclose}) {
    written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    written = std::fclose(file.release()) == 0 && written;
  }
  if (written) return;
  // The file left behind by a failed write is removed, then the failure is reported with the log
  // and even-quiet flags. The routine's return code is unchanged.
  std::remove(path.c_str());
  ReportMessage(state, kReportLog | kReportEvenQuiet, std::string("Impossível gravar o arquivo "_cp) + path + ".");
}

}  // namespace

// There are three outcomes. With no found bit, the result is a notice with detail 24 (with -N) or
// 21, and the transaction field is zeroed. With -N and a qualifier above '3', for example '4', the
// result is a notice with detail 23. Otherwise the result is kExitDone with detail 22 (with -N) or
// 20.
int VerifyOutcome(ControlRecord& answer, std::int32_t answer_detail, bool protocol_given, std::int32_t& detail) {
  if ((answer_detail & kDetailFound) == 0) {
    detail = protocol_given ? kVerifyNoAnswer : kVerifyNothing;
    PutText(answer, kRecTransaction, "00000000");
    return kExitNotice;
  }
  if (protocol_given && answer[kRecQualifier.offset] > '3') {
    detail = kVerifyAnswerTaken;
    return kExitNotice;
  }
  detail = protocol_given ? kVerifyAnswerWaits : kVerifyFileWaits;
  return kExitDone;
}

// Every form starts with the 8 bytes at offset 154. Form '1' adds 46 bytes from five fields
// (8+12+6+8+12) for a 54-byte line. Form '2' adds 8 bytes for a 16-byte line. Any other character,
// '0' included, gives just the 8 bytes, plus the newline in each case.
std::string VerifyProtocolLine(const ControlRecord& answer, char form) {
  std::string line = Field(answer, 154, 8);
  if (form == '1')
    line += Field(answer, 224, 8) + Field(answer, 134, 12) + Field(answer, 0, 6) + Field(answer, 18, 8) +
            Field(answer, 68, 12);
  else if (form == '2')
    line += Field(answer, 224, 8);
  return line + "\n";
}

int RunVerifyRoutine(RunState& state, RoutineRun& run) {
  const RoutineCall& call = state.call;
  // The option document is checked first, and a refusal returns before any session is opened.
  if (CallNamesDocument(state)) {
    DocumentAccess access;
    if (int refused = CheckOptionDocument(state, run, access); refused != kExitDone) return refused;
  }
  if (!OptionPresent(call, 'D')) PutText(run.record, kRecVersion, "");
  const bool protocol_given = OptionPresent(call, 'N');
  // 99999999 stands for "no -N". A given -N must be 1 to 8 digits and above zero. "123456789" has
  // 9 digits and so becomes 0, which is refused with kExitRefused.
  std::int64_t protocol = 99999999;
  if (protocol_given) {
    const std::string& value = OptionOf(call, 'N').value;
    protocol = AllDigits(value) && value.size() <= 8 ? ParseDecimal64(value, static_cast<int>(value.size())) : 0;
    if (protocol < 1) {
      SetMessageText(state, "Protocolo origem inválido."_cp);
      return kExitRefused;
    }
  }
  PutDigits(run.record, kRecOriginProtocol, protocol);

  run.operation = kOperationVerify;
  PutText(run.record, kRecTransaction, TransactionOfOperation(state.configuration, run.operation));
  run.opening_detail = 0;
  int result = RunSession(state, run);
  // A reservation result is reported as a session failure; every other session result passes
  // through as the code.
  int code = result == kSessionReservation ? kSessionFailed : result;
  if (result == kSessionDone) {
    // The line is built after VerifyOutcome has run. So when nothing was found, it starts with the
    // zeros written into the transaction field.
    PutText(run.record, kRecProtocol, FieldOf(run.record, kRecOriginProtocol));
    std::int32_t detail = 0;
    code = VerifyOutcome(run.record, run.messages.header.detail, protocol_given, detail);
    run.messages.header.detail = detail;
    state.last_detail = detail;
    // An empty -O gives form '0', and an empty -P gives the default protocol-number file.
    const std::string& form = OptionOf(call, 'O').value;
    const std::string& named = OptionOf(call, 'P').value;
    WriteProtocolLine(state, named.empty() ? state.files.protocol_number : named,
                      VerifyProtocolLine(run.record, form.empty() ? '0' : form[0]));
  }
  // The final message is set on every path that reaches here, including failed sessions, where no
  // protocol line is written.
  SetMessageText(state, ResultMessage(state, run));
  return code;
}
