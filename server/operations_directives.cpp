// Directives on one protocol (67, 68, 80, 81, 82) and the test forms (64,
// 73, 76). A directive names its protocol at 26; what it does is recorded as
// the session's event on that protocol, which the details list.
#include <algorithm>
#include <cstdio>

#include "common/date_text.h"
#include "server/operation_handlers.h"
#include "server/publication.h"

namespace {

constexpr int kOperationCommandManaged = 82;
constexpr int kOperationTestE = 64;
// The unit field, compared without its trailing blanks against the protocol's recipient and its
// sender's unit.
constexpr RecordField kRecUnit{36, 10};
constexpr RecordField kRecTestText{134, 80};  // test form E: the text the client writes out

// A bit of the user's flags that Administrator tests.
constexpr std::int64_t kAdministrationLevel1 = 2;
constexpr int kEventAvailableAgain = 31;
constexpr int kEventDeleted = 98;
constexpr int kEventAvailable = 10;

OperationOutcome Refusal(std::int32_t status) {
  OperationOutcome outcome;
  outcome.status = status;
  return outcome;
}

// request.user is dereferenced unchecked; every row that reaches these handlers has kCheckUser, so
// the user is present.
bool Administrator(const OperationRequest& request) { return (request.user->flags & kAdministrationLevel1) != 0; }

// The protocol at 26, when the user may act on it: its own unit's (sent by
// it or waiting for it), or any with administration.
std::optional<SentProtocol> ProtocolOf(const OperationRequest& request, bool administration) {
  // A number of zero or below is never looked up. Only a protocol in the kProtocolComplete state
  // is returned.
  const std::int64_t number = DigitsOf(request.received, kRecProtocol);
  auto found = number > 0 ? request.context.store.FindSentProtocol(number) : std::nullopt;
  if (!found || found->state != kProtocolComplete) return std::nullopt;
  const std::string unit(Trimmed(FieldOf(request.received, kRecUnit)));
  // Without administration, the unit at 36 must be the protocol's recipient or the unit of its
  // sender.
  if (!administration && found->recipient != unit && UnitOf(found->sender) != unit) return std::nullopt;
  return found;
}

}  // namespace

OperationOutcome DestineProtocol(OperationRequest& request) {
  if (!Administrator(request)) return Refusal(kServerNotAdministrator);
  const auto found = ProtocolOf(request, true);
  // The new destination is the unit of the second user field. When it is empty, the request is
  // refused as if the protocol were not found.
  const std::string unit = UnitOf(Trimmed(FieldOf(request.received, kRecSecondUser)));
  if (!found || unit.empty()) return Refusal(kServerProtocolNotFound);
  if (request.context.store.SetRecipient(found->number, unit) != kStoreOk) return Refusal(kServerInternalFailure);
  OperationOutcome outcome;
  outcome.protocol = found->number;
  outcome.event = kEventAvailable;
  return outcome;
}

OperationOutcome RegisterEvent(OperationRequest& request) {
  // The event comes from the selector and must be 1 to 98. An event outside that range is refused
  // with the same status as a missing protocol.
  const std::int64_t event = DigitsOf(request.received, kRecSelector);
  if (!Administrator(request)) return Refusal(kServerNotAdministrator);
  const auto found = ProtocolOf(request, true);
  if (!found || event < 1 || event > 98) return Refusal(kServerProtocolNotFound);
  OperationOutcome outcome;
  outcome.protocol = found->number;
  outcome.event = static_cast<int>(event);
  return outcome;
}

OperationOutcome CommandProtocol(OperationRequest& request) {
  // 81 is limited to the user's own unit's protocols; 82 requires administration and accepts any
  // unit.
  const bool managed = request.operation == kOperationCommandManaged;
  if (managed && !Administrator(request)) return Refusal(kServerNotAdministrator);
  const auto found = ProtocolOf(request, managed);
  if (!found) return Refusal(kServerProtocolNotFound);
  const std::string_view code = FieldOf(request.received, kRecSelector);
  OperationOutcome outcome;
  outcome.protocol = found->number;
  // Only "98" marks the protocol received. Every other code marks it not received and records
  // event 31 for "31", or event 10 for anything else.
  if (code == "98") {
    outcome.event = kEventDeleted;
    request.context.store.SetReceived(found->number, true);
  } else {
    outcome.event = code == "31" ? kEventAvailableAgain : kEventAvailable;
    request.context.store.SetReceived(found->number, false);
  }
  return outcome;
}

OperationOutcome RunTestForm(OperationRequest& request) {
  OperationOutcome outcome;
  // 73 and 76 are accepted with the answer left as it is.
  if (request.operation != kOperationTestE) return outcome;
  char now[15];
  FormatNow(now, nullptr, 0, 14);
  char text[96];
  // The precisions cap each piece, since the fields are not NUL-terminated. The text is at most 49
  // characters, which fits both the buffer and the 80-character field.
  std::snprintf(text, sizeof text, "GOLMD TESTE E %.14s %.20s", now, FieldOf(request.received, kRecUser).data());
  PutText(request.answer, kRecTestText, text);
  return outcome;
}
