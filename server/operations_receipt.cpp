// File receipts (35, 36, 39, 45, 47) and the program update (34): a stored file handed to a client in
// volumes, or zipped whole when the client expands what arrives. The first
// answer carries the sizes (chunk at 146, file at 134, this volume before
// enciphering at 240, volume and count at 88 and 92, "1" at 128 when not
// zipped) and, as answer data, the file's SHA-1 in 40 upper-case hexadecimal
// digits followed by its name; the chunks follow on the client's requests.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/cp1252_literal.h"
#include "server/delivery_zip.h"
#include "server/file_delivery.h"
#include "server/operation_handlers.h"
#include "server/publication.h"
#include "server/stream_crypto.h"

namespace {

constexpr int kOperationReceiptWithEvent = 45;  // administration level 1: records the event at 34
constexpr int kOperationReceiptManaged = 47;    // administration level 2: any protocol
constexpr int kOperationReceiptIntoDirectory = 39;  // always zipped: the client unzips into a directory
constexpr RecordField kRecUnit{36, 10};

// Chunk sizes the server agrees to: the client's, in whole blocks, within these.
constexpr std::int64_t kDefaultChunk = 8192;
constexpr std::int64_t kSmallestChunk = 512;
constexpr std::int64_t kLargestChunk = 1048576;
// Volume sizes a client may ask for; another value leaves the served MaxTamVol.
constexpr std::int64_t kSmallestVolume = 65536;
constexpr int kMostVolumes = 9999;
// Authorization flag bits of the administration levels 1 and 2.
constexpr std::int64_t kAdministrationLevel1 = 2;
constexpr std::int64_t kAdministrationLevel2 = 4;

std::int64_t AgreedChunk(std::int64_t asked) {
  if (asked <= 0) return kDefaultChunk;
  return std::clamp(asked, kSmallestChunk, kLargestChunk) / 8 * 8;
}

OperationOutcome Refusal(std::int32_t status, std::int32_t detail = 0, std::string text = {}) {
  OperationOutcome outcome;
  outcome.status = status;
  outcome.detail = detail;
  outcome.text = std::move(text);
  return outcome;
}

std::string UpperHex(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

// A stored file as a receipt hands it out.
struct StoredFile {
  std::string path;
  std::int64_t size = 0;
  std::string sha1;
  std::string name;  // plain
  std::int64_t number = 0;  // for the zip's temporary name
};

// The first answer of a receipt of file and the delivery of its volume:
// zipped whole, or the volume the client asks for at 88.
OperationOutcome StartDelivery(OperationRequest& request, const StoredFile& file, bool zipped) {
  const ControlRecord& received = request.received;
  std::string source = file.path;
  std::string temporary;
  std::int64_t volume_size = request.context.configuration.max_volume;
  const std::int64_t asked_volume = DigitsOf(received, kRecDataSize);
  if (asked_volume >= kSmallestVolume && asked_volume < volume_size) volume_size = asked_volume;

  std::int64_t content_size = file.size;
  int count = 1;
  if (zipped) {
    temporary = request.context.files_dir + "/" + std::to_string(file.number) + ".out.XXXXXX";
    const int made = mkstemp(temporary.data());
    if (made < 0) return Refusal(kServerInternalFailure, 0, std::string("Falha na compactação do arquivo."_cp));
    close(made);
    std::string error;
    if (!ZipSingleFile(source, file.name, temporary, error))
      return Refusal(kServerInternalFailure, 0, std::string("Falha na compactação do arquivo."_cp));
    std::error_code failure;
    content_size = static_cast<std::int64_t>(std::filesystem::file_size(temporary, failure));
    if (failure) content_size = 0;
    source = temporary;
  } else {
    const std::int64_t volumes = (file.size + volume_size - 1) / volume_size;
    if (volumes > kMostVolumes)
      return Refusal(kServerInternalFailure, 0, "Arquivo grande demais para os volumes pedidos.");
    count = static_cast<int>(std::max<std::int64_t>(volumes, 1));
  }
  std::int64_t volume = DigitsOf(received, kRecVolume);
  if (volume <= 0 || zipped) volume = 1;
  if (volume > count) return Refusal(kServerVolumeOutOfOrder, count);
  const std::int64_t offset = zipped ? 0 : (volume - 1) * volume_size;
  const std::int64_t length = zipped ? content_size : std::min(volume_size, file.size - offset);

  OperationOutcome outcome;
  std::string error;
  outcome.delivery = FileDelivery::Open(source, offset, length, SessionKeyOf(received), temporary, error);
  if (!outcome.delivery)
    return Refusal(kServerInternalFailure, 0, std::string("Arquivo do protocolo ilegível no servidor."_cp));
  outcome.delivery->completion.last_volume = volume == count;

  const std::int64_t chunk = AgreedChunk(DigitsOf(received, kRecChunkSize));
  outcome.chunk_size = static_cast<std::size_t>(chunk);
  PutDigits(request.answer, kRecChunkSize, chunk);
  PutDigits(request.answer, kRecTotalSize, file.size);
  PutDigits(request.answer, kRecDataSize, length);
  PutDigits(request.answer, kRecVolume, volume);
  PutDigits(request.answer, kRecVolumeCount, count);
  request.answer[kRecCompression.offset] = zipped ? '0' : '1';
  const std::string digest = UpperHex(file.sha1);
  outcome.answer_data.assign(digest.begin(), digest.end());
  outcome.answer_data.insert(outcome.answer_data.end(), file.name.begin(), file.name.end());
  return outcome;
}

}  // namespace

OperationOutcome DeliverFile(OperationRequest& request) {
  const ControlRecord& received = request.received;
  const int operation = request.operation;
  const bool managed = operation == kOperationReceiptManaged;
  if (operation == kOperationReceiptWithEvent && !(request.user->flags & kAdministrationLevel1))
    return Refusal(kServerNotAdministrator);
  if (managed && !(request.user->flags & kAdministrationLevel2)) return Refusal(kServerNotAdministrator);

  const std::int64_t number = DigitsOf(received, kRecProtocol);
  const auto found = number > 0 ? request.context.store.FindSentProtocol(number) : std::nullopt;
  const std::string_view unit = Trimmed(FieldOf(received, kRecUnit));
  const bool administration = managed || operation == kOperationReceiptWithEvent;
  if (!found || found->state != kProtocolComplete || found->path.empty() ||
      (!administration && found->recipient != unit))
    return Refusal(kServerProtocolNotFound);

  const StoredFile file{found->path, found->size, found->sha1, PlainFileName(found->short_name, std::to_string(number)),
                        number};
  const bool zipped = operation == kOperationReceiptIntoDirectory || received[kRecCompression.offset] != '1';
  OperationOutcome outcome = StartDelivery(request, file, zipped);
  outcome.protocol = number;
  if (!outcome.delivery) return outcome;
  FileDelivery::Completion& completion = outcome.delivery->completion;
  completion.protocol = number;
  completion.taken = !administration && completion.last_volume;
  completion.event = operation == kOperationReceiptWithEvent
                         ? static_cast<int>(std::max<std::int64_t>(DigitsOf(received, kRecSelector), 0))
                         : kEventTaken;
  return outcome;
}

OperationOutcome HandOutUpdate(OperationRequest& request) {
  const std::string& path = request.context.update_file;
  if (path.empty())
    return Refusal(kServerInternalFailure, 0, std::string("Nenhuma atualização do programa neste servidor."_cp));
  StoredFile file;
  file.path = path;
  file.name = PlainFileName(path, "ATUALIZA.EXE");
  std::error_code failure;
  file.size = static_cast<std::int64_t>(std::filesystem::file_size(path, failure));
  DigestStream digest;
  std::vector<std::uint8_t> buffer(1 << 16);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (failure || file.size == 0 || !in || !digest.Start())
    return Refusal(kServerInternalFailure, 0, std::string("Atualização do programa ilegível no servidor."_cp));
  for (std::size_t count; (count = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0;)
    digest.Update(std::span(buffer).first(count));
  file.sha1 = digest.FinishHex();
  return StartDelivery(request, file, request.received[kRecCompression.offset] != '1');
}
