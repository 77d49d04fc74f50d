// Lists (31, 32, 33, 38, 42, 43, 46) and details (40): the text is built from the
// database (docs/server-lists.md), zipped as one entry, and handed out like a
// file receipt, since the clients always expand what a list brings.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/cp1252_literal.h"
#include "common/text_field.h"
#include "server/delivery_zip.h"
#include "server/file_delivery.h"
#include "server/operation_handlers.h"
#include "server/protocol_listing.h"
#include "server/stream_crypto.h"

namespace {

// Operation codes the list query tells apart; 32 falls to the default branch of ListQueryOf, so it
// needs no constant here.
constexpr int kListWaiting = 31;
constexpr int kListSent = 33;
constexpr int kListForUnit = 46;
constexpr int kListOneProtocol = 42;
constexpr int kListWindowed = 38;
constexpr int kListSummary = 43;

// Received control record fields as offset and width; kRecSummary is one character, read directly
// at its offset in ListQueryOf.
constexpr RecordField kRecUnit{36, 10};
constexpr RecordField kRecFromDate{68, 12};
constexpr RecordField kRecLines{88, 8};
constexpr RecordField kRecSummary{163, 1};
constexpr RecordField kRecInstitution{164, 10};

// A line count that is absent, zero or out of range becomes kDefaultLines, and a larger valid
// count is capped at kMostLines.
constexpr int kDefaultLines = 1000;
constexpr int kMostLines = 10000;
// Bit in the user's flags that marks administration level 1; it is tested with & so other bits
// don't matter.
constexpr std::int64_t kAdministrationLevel1 = 2;
// Chunk size used when the client asks for none; DeliverText otherwise clamps the asked size to
// 512..1048576 and rounds it down to a multiple of 8.
constexpr std::int64_t kDefaultChunk = 8192;
// HandOutDetail asks the store for one row more than this, so the protocol itself plus up to two
// answers fit; DetailText also writes at most two.
constexpr int kMostAnswers = 2;

// Builds a refusing outcome with only status and text set; the other fields keep
// OperationOutcome's defaults.
OperationOutcome Refusal(std::int32_t status, std::string text = {}) {
  OperationOutcome outcome;
  outcome.status = status;
  outcome.text = std::move(text);
  return outcome;
}

// The filters every list shares: event, date limits, line count, start.
void CommonFilters(const ControlRecord& received, ListQuery& query) {
  // Only event codes 1 to 98 filter; 0, 99 or higher leaves query.event as it was, and summary 7
  // below refuses when it is still 0.
  const std::int64_t event = DigitsOf(received, kRecSelector);
  if (event >= 1 && event <= 98) query.event = static_cast<int>(event);
  const std::string_view until = FieldOf(received, kRecLimitDate);
  // An all-nines limit date means no upper limit and an all-zeros from date means no lower limit;
  // a field with any non-digit is ignored too.
  if (AllDigits(until) && until != "999999999999") query.until = until;
  const std::string_view from = FieldOf(received, kRecFromDate);
  if (AllDigits(from) && from != "000000000000") query.from = from;
  const std::int64_t lines = DigitsOf(received, kRecLines);
  // Example: 250 gives limit 250, 50000 gives 10000 (kMostLines), and 0, a negative value or
  // 99999999 gives 1000 (kDefaultLines).
  query.limit = lines > 0 && lines < 99999999 ? static_cast<int>(std::min<std::int64_t>(lines, kMostLines))
                                              : kDefaultLines;
}

// The initial protocol of the summaries and of the windowed list: numbers above it.
std::int64_t InitialProtocol(const ControlRecord& received) {
  // Negative values become 0, so 0 means from the start for kListWindowed and kListSummary, and
  // means no protocol for kListOneProtocol.
  return std::max<std::int64_t>(DigitsOf(received, kRecProtocol), 0);
}

// The query of a list operation: kServerAccepted, kServerNotAdministrator,
// or kServerInternalFailure when a summary misses the value it selects by.
std::int32_t ListQueryOf(const OperationRequest& request, ListQuery& query) {
  const ControlRecord& received = request.received;
  // Administration is read once from the user's flags; it widens operation 42 and the summaries to
  // every unit.
  const bool administration = (request.user->flags & kAdministrationLevel1) != 0;
  query.unit = Trimmed(FieldOf(received, kRecUnit));
  // Every list starts from the record's unit in both directions; the cases below narrow or widen
  // the side.
  query.side = ListQuery::Side::kForOrByUnit;
  CommonFilters(received, query);
  switch (request.operation) {
    case kListWaiting: {
      query.side = ListQuery::Side::kForUnit;
      const char state = received[kRecCompression.offset];
      // For operation 31 the compression byte is a taken-state filter: '9' keeps only protocols
      // taken by the recipient, '3' only untaken ones, and anything else keeps both (-1).
      query.received = state == '9' ? 1 : state == '3' ? 0 : -1;
      return kServerAccepted;
    }
    case kListSent:
      query.side = ListQuery::Side::kByUnit;
      return kServerAccepted;
    case kListForUnit:
      query.side = ListQuery::Side::kForUnit;
      return kServerAccepted;
    case kListWindowed:
      query.after = InitialProtocol(received);
      return kServerAccepted;
    case kListOneProtocol:
      query.number = InitialProtocol(received);
      // Any user may ask for one protocol by number, but only administrators see it whatever its
      // side; number 0 is refused as not found.
      if (administration) query.side = ListQuery::Side::kAny;
      return query.number > 0 ? kServerAccepted : kServerProtocolNotFound;
    case kListSummary:
      query.after = InitialProtocol(received);
      // Only the summaries break out of the switch, on to the summary checks below.
      break;
    default:  // 32: everything for or by the unit
      return kServerAccepted;
  }
  // Summaries A to H arrive as "1" to "8".
  const char summary = received[kRecSummary.offset];
  // Summaries 1, 5, 6 and 7 (A, E, F, G) are for administrators only; the others are open to any
  // user.
  const bool needs_administration = summary == '1' || summary == '5' || summary == '6' || summary == '7';
  const std::string_view institution = Trimmed(FieldOf(received, kRecInstitution));
  if (needs_administration && !administration) return kServerNotAdministrator;
  // An administrator names the institution to list: blank or starting with '*' lists every unit,
  // and anything else replaces the record's unit. For other users this field is ignored.
  if (administration && (institution.empty() || institution.starts_with('*')))
    query.side = ListQuery::Side::kAny;
  else if (administration)
    query.unit = institution;
  switch (summary) {
    case '1': query.newest_first = true; break;
    // Summary 2 narrows to protocols for the unit, unless an administrator has already widened the
    // list to any unit.
    case '2': query.side = query.side == ListQuery::Side::kAny ? query.side : ListQuery::Side::kForUnit; break;
    // Summary 4 keeps only protocols already taken by their recipient.
    case '4': query.received = 1; break;
    case '6': query.file_code = Trimmed(FieldOf(received, kRecFileCode)); break;
    case '7':
      // Without an event filter, summary 7 fails as kServerInternalFailure, which HandOutList
      // turns into the incomplete-selection message.
      if (query.event == 0) return kServerInternalFailure;
      break;
    case '8':
      query.origin = DigitsOf(received, kRecOriginProtocol);
      // Summary 8 selects by one origin protocol, so a missing or non-positive origin number fails
      // the same way.
      if (query.origin <= 0) return kServerInternalFailure;
      break;
    default: break;
  }
  return kServerAccepted;
}

bool MayDetail(const OperationRequest& request, const ListedProtocol& listed) {
  if (request.user->flags & kAdministrationLevel1) return true;
  const std::string_view unit = Trimmed(FieldOf(request.received, kRecUnit));
  // Administrators may see any protocol; others see only one addressed to their unit or sent by
  // it, with the sender text starting with the unit and then a space. Example: unit ABC matches
  // sender "ABC 123" but not "ABCD 1".
  return listed.sent.recipient == unit || listed.sent.sender.starts_with(std::string(unit) + " ");
}

// Hands text out zipped under name, as a one-volume receipt.
OperationOutcome DeliverText(OperationRequest& request, const std::string& text, const std::string& name) {
  std::string plain = request.context.files_dir + "/list.XXXXXX";
  // mkstemp replaces the XXXXXX in place and opens the file, which gives the plain text a unique
  // name in the files directory.
  const int made = mkstemp(plain.data());
  if (made < 0) return Refusal(kServerInternalFailure, std::string("Falha na preparação da relação."_cp));
  // A short write counts as failure; the descriptor is closed either way before zipping.
  const bool written = write(made, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(made);
  const std::string zip = plain + ".zip";
  std::string error;
  const bool zipped = written && ZipSingleFile(plain, name, zip, error);
  std::error_code ignored;
  // Zipping is skipped when the write failed, and the plain file is removed on every path from
  // here, so only the zip remains.
  std::filesystem::remove(plain, ignored);
  if (!zipped) return Refusal(kServerInternalFailure, std::string("Falha na preparação da relação."_cp));
  const auto zip_size = static_cast<std::int64_t>(std::filesystem::file_size(zip, ignored));
  OperationOutcome outcome;
  // The zip is delivered whole from offset 0 with the session key, and it is passed both as the
  // source and as the temporary file argument.
  outcome.delivery = FileDelivery::Open(zip, 0, zip_size, SessionKeyOf(request.received), zip, error);
  if (!outcome.delivery) return Refusal(kServerInternalFailure, std::string("Falha na preparação da relação."_cp));
  const std::int64_t asked = DigitsOf(request.received, kRecChunkSize);
  // Example: asked 5000 gives 5000, 1001 gives 1000, 100 gives 512, and 0 gives 8192.
  const std::int64_t chunk = asked <= 0 ? kDefaultChunk : std::clamp<std::int64_t>(asked, 512, 1048576) / 8 * 8;
  outcome.chunk_size = static_cast<std::size_t>(chunk);
  PutDigits(request.answer, kRecChunkSize, chunk);
  // Total size is the unzipped text length and data size is the zip length; the list is one volume
  // of one, and compression '0' marks it as zipped.
  PutDigits(request.answer, kRecTotalSize, static_cast<std::int64_t>(text.size()));
  PutDigits(request.answer, kRecDataSize, zip_size);
  PutDigits(request.answer, kRecVolume, 1);
  PutDigits(request.answer, kRecVolumeCount, 1);
  request.answer[kRecCompression.offset] = '0';
  DigestStream digest;
  std::string sha1;
  // The SHA-1 is of the plain text, not of the zip; if the digest fails the field becomes 40
  // spaces, so the name still starts at the same position.
  if (digest.Start() && digest.Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
    sha1 = digest.FinishHex();
  sha1.resize(40, ' ');
  outcome.answer_data.assign(sha1.begin(), sha1.end());
  outcome.answer_data.insert(outcome.answer_data.end(), name.begin(), name.end());
  return outcome;
}

}  // namespace

OperationOutcome HandOutList(OperationRequest& request) {
  ListQuery query;
  const std::int32_t status = ListQueryOf(request, query);
  // Only kServerInternalFailure gets the incomplete-selection text, since ListQueryOf returns it
  // only for summaries 7 and 8 when they lack their value.
  if (status == kServerInternalFailure)
    return Refusal(status, std::string("Seleção incompleta: evento ou protocolo origem omitido."_cp));
  if (status != kServerAccepted) return Refusal(status);
  std::string text;
  // Each protocol becomes one fixed-width record ended by CRLF; an empty result still delivers an
  // empty list.
  for (const ListedProtocol& listed : request.context.store.ListProtocols(query)) {
    AppendListRecord(text, listed);
    text += "\r\n";
  }
  return DeliverText(request, text, "RELACAO.REC");
}

OperationOutcome HandOutDetail(OperationRequest& request) {
  ListQuery query;
  query.number = DigitsOf(request.received, kRecProtocol);
  query.limit = 1 + kMostAnswers;
  // The query selects by number alone, and a number of 0 or less skips the store and ends as not
  // found.
  const auto found = query.number > 0 ? request.context.store.ListProtocols(query) : std::vector<ListedProtocol>();
  const auto own = std::find_if(found.begin(), found.end(),
                                [&](const ListedProtocol& row) { return row.sent.number == query.number; });
  // An unauthorized user gets the same not-found status as a protocol that is missing.
  if (own == found.end() || !MayDetail(request, *own)) return Refusal(kServerProtocolNotFound);
  std::vector<std::int64_t> answers;
  for (const ListedProtocol& row : found)
    if (row.sent.number != query.number) answers.push_back(row.sent.number);
  // kMostEvents goes to the store, and DetailText also writes at most kMostEvents lines.
  const auto events = request.context.store.EventsOf(query.number, kMostEvents);
  OperationOutcome outcome = DeliverText(request, DetailText(*own, events, answers), "DETALHE.REC");
  // The detail outcome names its protocol; the list outcomes don't.
  outcome.protocol = query.number;
  return outcome;
}
