// The session's course: opening, first answer, download chunks and the end.
#include "server/session.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/cp1252_literal.h"
#include "common/date_text.h"
#include "common/secure_wipe.h"
#include "protocol/opening.h"
#include "protocol/operations.h"
#include "server/opening_decode.h"
#include "server/operations.h"
#include "server/password_hash.h"
#include "server/publication.h"

namespace {

// kOpeningBadData gets one text; any other non-OK decode result gets the control-record text.
std::string OpeningFailureText(int decoded) {
  return decoded == kOpeningBadData ? std::string("Dados da mensagem inicial ilegíveis."_cp)
                                    : std::string("Registro de controle ilegível."_cp);
}

// The account fields every answer to a checked user carries.
void PutAccountFields(ControlRecord& answer, const UserRecord& user) {
  // The transactions field is blanked; expiry, warning days and authorization flags come from the
  // stored user.
  PutText(answer, kRecTransactions, "");
  PutText(answer, kAnswerExpiry, user.expiry);
  PutDigits(answer, kAnswerExpiryWarning, kExpiryWarningDays);
  PutDigits(answer, kAnswerAuthorization, user.flags);
}

// A fault on demand: the bytes the client checks no longer match.
void TamperCheckedBytes(ControlRecord& answer) {
  // Flips the low bit of each checked byte; Open applies it after every field is set, just before
  // encipherment.
  for (std::size_t i = kAnswerCheckOffset; i < kAnswerCheckOffset + kAnswerCheckOther; ++i)
    answer[i] = static_cast<char>(answer[i] ^ 0x01);
}

}  // namespace

Session::Session(const ServerContext& context, std::string peer) : context_(context), peer_(std::move(peer)) {}

// Wipes the plain control record and the session key however the session ends.
Session::~Session() {
  SecureWipeObject(record_);
  SecureWipeObject(key_);
}

// Set before anything else, so RecordEnd writes an event for any connection that sent at least one
// message.
Reply Session::Handle(const FrameHeader& header, std::span<const std::uint8_t> payload) {
  received_any_ = true;
  switch (phase_) {
    case Phase::kOpening:
      return Open(header, payload);
    case Phase::kEnded:
      // After the end, a further message gets no answer and the connection closes.
      return Reply{false, true, {}, {}};
    case Phase::kAnswered:
    case Phase::kDownloading:
    case Phase::kReceiving:
    case Phase::kDelivering:
      break;
  }
  // End-of-transfer is taken in every phase after opening; a chunk request or a send chunk only in
  // its own phase. Anything else, such as a chunk request when no download was set up, ends the
  // session with 5000 and the code as detail.
  if (header.code == kCodeEndOfTransfer) return EndOfTransfer(header);
  if (header.code == kCodeChunkRequest && phase_ == Phase::kDownloading) return NextChunk();
  if (header.code == kCodeChunkRequest && phase_ == Phase::kDelivering) return NextDeliveryChunk();
  if (header.code == kCodeSendChunk && phase_ == Phase::kReceiving) return TakeChunk(payload);
  return EndSession(kServerInternalFailure, header.code, "Mensagem " + std::to_string(header.code) + " inesperada.");
}

Reply Session::Open(const FrameHeader& header, std::span<const std::uint8_t> payload) {
  // Taken from the status field before any check, so the event names the operation even when
  // opening fails.
  operation_ = header.status;
  if (header.code != context_.configuration.opening_code)
    return EndSession(kServerInternalFailure, header.code,
                      "Mensagem inicial " + std::to_string(header.code) + " inesperada.");
  OpeningRequest request;
  const int decoded = DecodeOpening(context_.key, payload, request);
  // Copied even when decoding fails; RecordEnd shows the record only once opened_ is set.
  record_ = request.record;
  key_ = request.key;
  SecureWipeObject(request.record);
  if (decoded != kOpeningOk) return EndSession(kServerInternalFailure, decoded, OpeningFailureText(decoded));
  opened_ = true;

  const OperationEntry* entry = FindOperation(operation_);
  if (entry == nullptr)
    return EndSession(kServerInternalFailure, operation_,
                      std::string("Operação "_cp) + std::to_string(operation_) +
                          std::string(" não atendida por este servidor."_cp));

  ControlRecord answer = record_;
  std::optional<UserRecord> user;
  // Only operations flagged kCheckUser look up the user: unknown gives 60, a mismatch or the
  // refuse_password switch gives 61, and expiry gives 72 with detail 3 unless kAllowExpired.
  if (entry->checks & kCheckUser) {
    user = context_.store.FindUser(FieldOf(std::as_const(record_), kRecUser));
    if (!user) return EndSession(kServerUnknownUser, 0, {});
    if (context_.switches.refuse_password ||
        !PasswordMatches(Trimmed(FieldOf(std::as_const(record_), kRecPassword)), user->password_hash))
      return EndSession(kServerWrongPassword, 0, {});
    if (!(entry->checks & kAllowExpired) && user->expiry < Today())
      return EndSession(kServerUserBarred, kDetailPasswordExpired, {});
    PutAccountFields(answer, *user);
  }

  OperationRequest operation{context_, operation_, record_, answer, request.data, user ? &*user : nullptr};
  OperationOutcome outcome = entry->handler(operation);
  // Kept before the status check, so a refused send still names its protocol in the event.
  protocol_ = outcome.protocol;
  if (outcome.status != kServerAccepted) return EndSession(outcome.status, outcome.detail, outcome.text);
  event_ = outcome.event;
  if (outcome.answer_data.size() > kAnswerDataMax)
    return EndSession(kServerInternalFailure, 0, "Resposta maior que a área do cliente."_cp);
  if (entry->checks & kRecordLogon) {
    char now[15];
    FormatNow(now, nullptr, 0, 14);
    context_.store.RecordLogon(user->user, std::string_view(now, 14));
  }
  if (context_.switches.tamper_record) TamperCheckedBytes(answer);

  // The plain answer is the control record followed by the answer data; the stack copy is wiped
  // once copied.
  WipedVector<std::uint8_t> plain(answer.begin(), answer.end());
  plain.insert(plain.end(), outcome.answer_data.begin(), outcome.answer_data.end());
  SecureWipeObject(answer);
  out_.clear();
  // The enciphered answer is PaddedSize(record plus data) long and stays in out_ for the reply's
  // payload.
  if (!TdesEncipher(key_, plain, out_)) return EndSession(kServerInternalFailure, 0, "Falha na cifragem da resposta.");

  // The download is enciphered whole up front and handed out in slices by NextChunk. If an outcome
  // set more than one of download, receipt and delivery, the later check sets the phase.
  download_.clear();
  download_sent_ = 0;
  phase_ = Phase::kAnswered;
  if (!outcome.download.empty()) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(outcome.download.data());
    if (!TdesEncipher(key_, std::span(bytes, outcome.download.size()), download_))
      return EndSession(kServerInternalFailure, 0, "Falha na cifragem dos dados.");
    chunk_size_ = outcome.chunk_size;
    phase_ = Phase::kDownloading;
  }
  if (outcome.receipt) {
    receipt_ = std::move(outcome.receipt);
    phase_ = Phase::kReceiving;
  }
  if (outcome.delivery) {
    delivery_ = std::move(outcome.delivery);
    chunk_size_ = outcome.chunk_size;
    phase_ = Phase::kDelivering;
  }
  final_detail_ = outcome.detail;
  // The first answer carries the opening code plus one; its detail is kept so a plain 190 later
  // ends with the same detail.
  return Answer(context_.configuration.opening_code + 1, kServerAccepted, outcome.detail, out_);
}

Reply Session::NextChunk() {
  // With 1000 enciphered bytes and a chunk size of 400, requests get 400, 400 and 200 bytes, and a
  // fourth ends the session with 5000.
  const std::size_t remaining = download_.size() - download_sent_;
  if (remaining == 0) return EndSession(kServerInternalFailure, kCodeChunkRequest, "Pedido além do fim dos dados."_cp);
  const std::size_t count = std::min(chunk_size_, remaining);
  const auto chunk = std::span<const std::uint8_t>(download_).subspan(download_sent_, count);
  download_sent_ += count;
  return Answer(kCodeChunk, kServerAccepted, 0, chunk);
}

Reply Session::TakeChunk(std::span<const std::uint8_t> payload) {
  // A refused chunk ends the session with the receipt's verdict; an accepted one gets 121 with no
  // payload.
  ReceiptVerdict verdict = receipt_->Take(payload);
  if (verdict.status != kServerAccepted) return EndSession(verdict.status, verdict.detail, verdict.text);
  return Answer(kCodeChunkAccepted, kServerAccepted, 0, {});
}

// Once a file sent is complete, a reply waits for its sender.
void Session::PublishDemoReply() {
  const auto sent = context_.store.FindSentProtocol(protocol_);
  // Publishes only when the store records the protocol as complete; an error from publishing is
  // not reported and the session still ends with the receipt's verdict.
  if (!sent || sent->state != kProtocolComplete) return;
  std::string error;
  PublishReply(context_.store, context_.files_dir, *sent, error);
}

Reply Session::NextDeliveryChunk() {
  const std::span<const std::uint8_t> chunk = delivery_->Next(chunk_size_);
  // A read failure is checked before the empty chunk, so it is reported as such rather than as a
  // request past the end.
  if (delivery_->failed()) return EndSession(kServerInternalFailure, 0, "Falha na leitura do arquivo no servidor.");
  if (chunk.empty()) return EndSession(kServerInternalFailure, kCodeChunkRequest, "Pedido além do fim dos dados."_cp);
  return Answer(kCodeChunk, kServerAccepted, 0, chunk);
}

// The client confirmed a receipt: only a volume that went out whole counts.
Reply Session::EndDelivery() {
  if (!delivery_->finished())
    return EndSession(kServerInternalFailure, 0, "Fim da recepção antes do fim dos dados."_cp);
  // The completion is copied before reset destroys the delivery.
  const FileDelivery::Completion done = delivery_->completion;
  delivery_.reset();
  if (done.taken) context_.store.SetReceived(done.protocol, true);
  event_ = done.event;
  return EndSession(kServerAccepted, 0, {});
}

Reply Session::EndOfTransfer(const FrameHeader& header) {
  // Status 0 confirms: a delivery is finished first, then a receipt; with neither, the session
  // ends with the status and detail already kept.
  if (header.status == 0 && delivery_) return EndDelivery();
  if (header.status == 0 && receipt_) {
    ReceiptVerdict verdict = receipt_->Finish();
    event_ = receipt_->event();
    if (verdict.status == kServerAccepted && context_.demo_reply) PublishDemoReply();
    return EndSession(verdict.status, verdict.detail, verdict.text);
  }
  if (header.status == 0) return EndSession(final_status_, final_detail_, {});
  // The client abandons the session and waits for nothing more.
  receipt_.reset();
  delivery_.reset();
  final_status_ = header.status;
  final_detail_ = header.detail;
  phase_ = Phase::kEnded;
  return Reply{false, true, {}, {}};
}

Reply Session::EndSession(std::int32_t status, std::int32_t detail, std::string_view text) {
  // The final status and detail are set before RecordEnd, so the event carries them.
  receipt_.reset();
  delivery_.reset();
  final_status_ = status;
  final_detail_ = detail;
  phase_ = Phase::kEnded;
  // Recorded before the client hears the end: it may connect again at once,
  // and its place among the live connections must be free by then.
  RecordEnd();
  // The reason goes out as payload from out_, so the reply's span stays valid until the next call.
  out_.assign(text.begin(), text.end());
  return Answer(kCodeEndOfSession, status, detail, out_);
}

Reply Session::Answer(std::int32_t code, std::int32_t status, std::int32_t detail,
                      std::span<const std::uint8_t> payload) {
  Reply reply;
  reply.send = true;
  reply.close = code == kCodeEndOfSession;
  // The length counts the header plus the payload.
  reply.header = {code, status, static_cast<std::int32_t>(kFrameHeaderSize + payload.size()), detail};
  reply.payload = payload;
  return reply;
}

void Session::RecordEnd() {
  // Runs once; a connection that sent nothing leaves no event.
  if (recorded_ || !received_any_) return;
  recorded_ = true;
  SessionEvent event;
  event.peer = peer_;
  event.operation = operation_;
  event.status = final_status_;
  event.detail = final_detail_;
  event.protocol = protocol_;
  event.event = event_;
  if (opened_) {
    // The key parts and both passwords are blanked in a copy before it is logged, and the copy is
    // wiped afterwards.
    ControlRecord shown = record_;
    PutText(shown, kRecKeyFirst, "");
    PutText(shown, kRecPassword, "");
    PutText(shown, kRecKeyRest, "");
    // A client puts a new password here whatever the operation it asks for.
    PutText(shown, kRecNewPassword, "");
    event.user = Trimmed(FieldOf(std::as_const(shown), kRecUser));
    event.record.assign(shown.begin(), shown.end());
    SecureWipeObject(shown);
  }
  context_.store.RecordSession(event);
}
