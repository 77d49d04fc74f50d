// A volume's chunks deciphered and written as they come, and the file's end.
#include "server/volume_receipt.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/cp1252_literal.h"
#include "server/send_request.h"
#include "server/server_status.h"

namespace {

// The most a single entry zip of a file of size bytes can take: deflate's
// stored blocks, the entry's headers and the zip64 records, with room to spare.
std::int64_t CompressedBound(std::int64_t size) { return size + size / 64 + 65536; }

ReceiptVerdict Refusal(std::int32_t status, std::string_view text) {
  return ReceiptVerdict{status, 0, std::string(text)};
}
ReceiptVerdict Refusal(const FileOutcome& outcome) { return ReceiptVerdict{outcome.status, 0, outcome.text}; }

ReceiptVerdict StoreFailure() { return Refusal(kServerInternalFailure, "Falha no registro do protocolo."); }

}  // namespace

VolumeReceipt::VolumeReceipt(const ServerContext& context, const SentProtocol& file, int volume, std::int64_t length)
    : context_(context), file_(file), volume_(volume), length_(length) {}

// A first volume that never ended well leaves a protocol no client can
// resume: the clients record a send for resuming only once its first volume
// is in. Its partial file goes and the protocol is refused, instead of both
// staying behind for good.
VolumeReceipt::~VolumeReceipt() {
  if (volume_ != 1 || settled_ || context_.ack_only) return;
  std::remove(PartialFilePath(context_.files_dir, file_.number).c_str());
  if (file_.compressed) std::remove(CompressedPartPath(context_.files_dir, file_.number).c_str());
  context_.store.EndSentProtocol(file_.number, kProtocolRejected, "", "", "");
}

std::unique_ptr<VolumeReceipt> VolumeReceipt::Start(const ServerContext& context, const SentProtocol& file,
                                                    int volume, std::int64_t length, const SessionKey& key,
                                                    ReceiptVerdict& failure) {
  auto receipt = std::make_unique<VolumeReceipt>(context, file, volume, length);
  const std::int64_t content = file.compressed ? CompressedBound(length) : length;
  receipt->max_received_ = static_cast<std::int64_t>(PaddedSize(static_cast<std::size_t>(content)));
  // A volume sent again replaces itself and whatever followed it.
  if (file.volumes_done >= volume && context.store.SetVolumesDone(file.number, volume - 1) != kStoreOk) {
    failure = StoreFailure();
    return nullptr;
  }
  if (context.ack_only) return receipt;

  receipt->offset_ = file.compressed ? 0 : static_cast<std::int64_t>(volume - 1) * file.volume_size;
  receipt->content_path_ = file.compressed ? CompressedPartPath(context.files_dir, file.number)
                                           : PartialFilePath(context.files_dir, file.number);
  receipt->content_ = OpenForWriting(receipt->content_path_);
  if (!receipt->content_ || ftruncate(receipt->content_.get(), receipt->offset_) != 0) {
    failure = Refusal(kServerInternalFailure, "Falha " + std::to_string(errno) +
                                                  std::string(" na abertura do arquivo de recepção."_cp));
    return nullptr;
  }
  receipt->streamed_digest_ = file.volume_count == 1 && !file.compressed;
  if (!receipt->cipher_.Start(key) || (receipt->streamed_digest_ && !receipt->digest_.Start())) {
    failure = Refusal(kServerInternalFailure, "Falha na preparação da decifragem."_cp);
    return nullptr;
  }
  return receipt;
}

ReceiptVerdict VolumeReceipt::Take(std::span<const std::uint8_t> chunk) {
  if (static_cast<std::int64_t>(chunk.size()) > max_received_ - received_)
    return Refusal(kServerTransferInvalid, "Volume " + std::to_string(volume_) +
                                               " excede o tamanho informado.");
  received_ += static_cast<std::int64_t>(chunk.size());
  if (context_.ack_only) return {};
  // Grows once, to the client's chunk size and a block.
  if (plain_.size() < chunk.size() + kTdesBlock) plain_.resize(chunk.size() + kTdesBlock);
  const std::ptrdiff_t count = cipher_.Update(chunk, plain_);
  if (count < 0) return Refusal(kServerInternalFailure, "Falha na decifragem.");
  return Write(std::span<const std::uint8_t>(plain_).first(static_cast<std::size_t>(count)));
}

ReceiptVerdict VolumeReceipt::Write(std::span<const std::uint8_t> plain) {
  if (FileOutcome written = WriteAt(content_.get(), plain, offset_ + written_); written.status != 0)
    return Refusal(written);
  if (streamed_digest_) digest_.Update(plain);
  written_ += static_cast<std::int64_t>(plain.size());
  return {};
}

ReceiptVerdict VolumeReceipt::Finish() {
  if (!context_.ack_only) {
    // An empty volume may come as no bytes at all or as one block of padding.
    if (received_ > 0) {
      std::uint8_t last[kTdesBlock];
      const std::ptrdiff_t count = cipher_.Finish(last);
      if (count < 0)
        return Refusal(kServerTransferInvalid, "Volume " + std::to_string(volume_) +
                                                   std::string(" cifrado incompleto ou com enchimento inválido."_cp));
      if (ReceiptVerdict verdict = Write(std::span<const std::uint8_t>(last, static_cast<std::size_t>(count)));
          verdict.status != 0)
        return verdict;
    }
    if (!file_.compressed && written_ != length_)
      return Refusal(kServerTransferInvalid, "Volume " + std::to_string(volume_) + " com " +
                                                 std::to_string(written_) + " bytes; informados " +
                                                 std::to_string(length_) + ".");
  } else if (received_ % static_cast<std::int64_t>(kTdesBlock) != 0) {
    return Refusal(kServerTransferInvalid, "Volume " + std::to_string(volume_) + " cifrado incompleto.");
  }
  if (volume_ < file_.volume_count) {
    if (context_.store.SetVolumesDone(file_.number, volume_) != kStoreOk) return StoreFailure();
    settled_ = true;
    return {};
  }
  if (context_.ack_only) {
    return context_.store.EndSentProtocol(file_.number, kProtocolNotKept, file_.sha1, "", "") == kStoreOk
               ? ReceiptVerdict{}
               : StoreFailure();
  }
  return CompleteFile();
}

ReceiptVerdict VolumeReceipt::CompleteFile() {
  const std::string partial = PartialFilePath(context_.files_dir, file_.number);
  FileOutcome whole;
  FileDescriptor expanded;
  int whole_fd = content_.get();
  if (file_.compressed) {
    expanded = OpenForWriting(partial);
    if (!expanded) return Refusal(kServerInternalFailure, "Falha na abertura do arquivo descompactado.");
    whole = ExpandSingleEntry(content_path_, expanded.get(), file_.size, plain_);
    whole_fd = expanded.get();
    std::remove(content_path_.c_str());
  } else if (streamed_digest_) {
    whole.sha1 = digest_.FinishHex();
  } else {
    whole = HashFile(content_.get(), file_.size, plain_);
  }
  if (whole.status != 0) return Refusal(whole);

  // The internal destination declares no digest; every other send does.
  if (!file_.sha1.empty() && whole.sha1 != file_.sha1) {
    std::remove(partial.c_str());
    event_ = kEventRejected;
    settled_ = true;
    if (context_.store.EndSentProtocol(file_.number, kProtocolRejected, whole.sha1, "", "") != kStoreOk)
      return StoreFailure();
    return Refusal(kServerDigestMismatch, "SHA-1 recebido " + whole.sha1 + ".");
  }
  const std::string complete = ReceivedFilePath(context_.files_dir, file_.number);
  if (FileOutcome kept = KeepFile(whole_fd, partial, complete); kept.status != 0) return Refusal(kept);
  // A file destined to an institution waits for its unit, the first 10
  // characters of the destination.
  std::string recipient;
  if (file_.operation == kOperationDestinationSend) recipient = file_.destination.substr(0, 10);
  while (!recipient.empty() && recipient.back() == ' ') recipient.pop_back();
  event_ = kEventReceived;
  settled_ = true;
  if (context_.store.EndSentProtocol(file_.number, kProtocolComplete, whole.sha1, complete, recipient) != kStoreOk)
    return StoreFailure();
  return {};
}
