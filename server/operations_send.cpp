// The sends: each volume's opening finds or makes its protocol, checks that
// the volume is the one the server waits for, and starts the receipt of its
// chunks (server/volume_receipt.h). A send's first volume makes a new
// protocol; a resumed send (2, 10) names its protocol at offset 154; a later
// volume continues the protocol it names there, or, with the transaction name
// there, the one of its run (same sender, session key, digest, size and
// count). The first answer carries the protocol number at 154.
#include "common/cp1252_literal.h"
#include "server/operation_handlers.h"
#include "server/send_request.h"
#include "server/served_configuration.h"
#include "server/server_status.h"

namespace {

OperationOutcome Refusal(std::int32_t status, std::int32_t detail, std::string_view text, std::int64_t protocol = 0) {
  OperationOutcome outcome;
  outcome.status = status;
  outcome.detail = detail;
  outcome.text = text;
  outcome.protocol = protocol;
  return outcome;
}

bool SameFile(const SentProtocol& recorded, const SentProtocol& declared) {
  return recorded.sha1 == declared.sha1 && recorded.size == declared.size &&
         recorded.volume_count == declared.volume_count && recorded.compressed == declared.compressed;
}

// The recorded protocol this volume belongs to, or the refusal.
OperationOutcome FindProtocol(Store& store, const SendRequest& send, SentProtocol& file) {
  if (send.volume == 1 && !send.resumed) {
    file = send.file;
    file.number = store.AddSentProtocol(file);
    if (file.number == 0) return Refusal(kServerInternalFailure, 0, "Falha na numeração do protocolo."_cp);
    return {};
  }
  const auto found = send.protocol > 0 ? store.FindSentProtocol(send.protocol) : store.FindSendInProgress(send.file);
  if (!found || found->sender != send.file.sender) {
    if (!send.resumed) return Refusal(kServerVolumeOutOfOrder, 1, {});
    return Refusal(kServerResumeRefused, 0, "protocolo inexistente para o usuário."_cp);
  }
  if (found->state == kProtocolComplete || found->state == kProtocolNotKept)
    return Refusal(kServerAlreadySent, 0, {}, found->number);
  if (found->state != kProtocolReceiving)
    return Refusal(kServerResumeRefused, 0, "arquivo recusado no recebimento.", found->number);
  if (!SameFile(*found, send.file))
    return Refusal(kServerResumeRefused, 0, "o arquivo difere do enviado no protocolo.", found->number);
  file = *found;
  return {};
}

}  // namespace

OperationOutcome ReceiveVolume(OperationRequest& request) {
  const ServerContext& context = request.context;
  SendRequest send;
  std::string reason;
  if (const int status = ReadSendRequest(request.operation, request.received, request.data,
                                         context.configuration.max_volume, send, reason))
    return Refusal(status, 0, reason);
  if (request.operation != kOperationInternalSend &&
      !DocumentServed(context.configuration, send.file.document, send.file.file_code))
    return Refusal(kServerUnknownDocument, 0, {});
  send.file.key_digest = Sha256Hex(SessionKeyOf(request.received));

  SentProtocol file;
  if (OperationOutcome refused = FindProtocol(context.store, send, file); refused.status != kServerAccepted)
    return refused;
  if (send.volume > file.volumes_done + 1)
    return Refusal(kServerVolumeOutOfOrder, file.volumes_done + 1, {}, file.number);
  if (send.volume_length != VolumeLength(file, send.volume))
    return Refusal(kServerTransferInvalid, 0,
                   "Volume " + std::to_string(send.volume) + " de " + std::to_string(send.volume_length) +
                       " bytes; o protocolo espera " + std::to_string(VolumeLength(file, send.volume)) + ".",
                   file.number);

  ReceiptVerdict failure;
  OperationOutcome outcome;
  outcome.protocol = file.number;
  outcome.receipt = VolumeReceipt::Start(context, file, send.volume, send.volume_length, SessionKeyOf(request.received),
                                         failure);
  if (!outcome.receipt) return Refusal(failure.status, failure.detail, failure.text, file.number);
  PutDigits(request.answer, kRecTransaction, file.number);
  return outcome;
}
