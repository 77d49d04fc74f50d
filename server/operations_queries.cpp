// The operations that answer a question: what waits for the user's unit
// (61), whether the user may run a transaction (63), and whether a newer
// program exists (71).
#include "server/operation_handlers.h"

namespace {

// The origin protocol field holds this when the client names none.
constexpr std::int64_t kNoOriginProtocol = 99999999;
constexpr RecordField kRecUnit{36, 10};

bool HasWord(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t start = list.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    list.remove_prefix(start);
    const std::size_t end = std::min(list.find(' '), list.size());
    if (list.substr(0, end) == word) return true;
    list.remove_prefix(end);
  }
  return false;
}

}  // namespace

OperationOutcome FindWaitingFile(OperationRequest& request) {
  // A blank version field leaves the document open, and the client then
  // checks only the program fields of the answer, so the file code may be
  // given back too; with a document the file code stays as it came.
  const std::string_view document = Trimmed(FieldOf(request.received, kRecVersion));
  std::int64_t origin = DigitsOf(request.received, kRecOriginProtocol);
  if (origin < 0 || origin == kNoOriginProtocol) origin = 0;
  const auto found = request.context.store.FindWaiting(Trimmed(FieldOf(request.received, kRecUnit)), document, origin);
  OperationOutcome outcome;
  if (!found) return outcome;
  request.answer[kRecQualifier.offset] = found->received ? '9' : '1';
  PutDigits(request.answer, kRecTransaction, found->number);
  PutDigits(request.answer, kRecOriginProtocol, found->origin);
  PutDigits(request.answer, kRecTotalSize, found->size);
  PutText(request.answer, kRecShortName, found->short_name);
  if (document.empty()) PutText(request.answer, kRecFileCode, found->file_code);
  outcome.detail = kDetailFound;
  return outcome;
}

OperationOutcome CheckTransaction(OperationRequest& request) {
  const std::string_view transaction = Trimmed(FieldOf(request.received, kRecTransaction));
  const std::string& allowed = request.user->transactions;
  OperationOutcome outcome;
  if (!transaction.empty() && allowed != kAllTransactions && !HasWord(allowed, transaction))
    outcome.status = kServerNotInTransaction;
  return outcome;
}

OperationOutcome CheckProgramVersion(OperationRequest& request) {
  const std::string_view version = FieldOf(request.received, kRecProgramVersion);
  const std::string& current = request.context.current_version;
  OperationOutcome outcome;
  if (!current.empty() && version < std::string_view(current)) outcome.detail = kDetailNewVersion;
  return outcome;
}
