// Reading and bounding a send's opening.
#include "server/send_request.h"

#include <algorithm>

#include "common/cp1252_literal.h"
#include "server/operations.h"
#include "server/server_status.h"

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

std::string Upper(std::string_view text) {
  std::string upper(text);
  // ASCII-only upper-casing; every other byte passes unchanged.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Sets the reason and gives kServerTransferInvalid, so each check below returns in one line.
int Invalid(std::string& reason, std::string_view text) {
  reason = text;
  return kServerTransferInvalid;
}

}  // namespace

int ReadSendRequest(int operation, const ControlRecord& record, std::span<const std::uint8_t> header_data,
                    std::int64_t max_volume, SendRequest& request, std::string& reason) {
  SentProtocol& file = request.file;
  file.operation = operation;
  file.sender = Trimmed(FieldOf(record, kRecUser));
  file.document = Trimmed(FieldOf(record, kRecVersion));
  file.file_code = Trimmed(FieldOf(record, kRecFileCode));
  file.short_name = Trimmed(FieldOf(record, kRecShortName));
  file.observation = Trimmed(FieldOf(record, kRecObservation));
  // Any negative value from DigitsOf becomes 0, meaning no origin protocol; the same clamp is used
  // for the CNPJ and the named protocol.
  file.origin = std::max<std::int64_t>(DigitsOf(record, kRecOriginProtocol), 0);
  file.compressed = record[kRecCompression.offset] != '1';
  file.size = DigitsOf(record, kRecTotalSize);
  file.volume_count = static_cast<int>(DigitsOf(record, kRecVolumeCount));
  request.volume = static_cast<int>(DigitsOf(record, kRecVolume));
  request.volume_length = DigitsOf(record, kRecDataSize);

  // These checks run before any number sizes anything: the count within 1..9999 and this volume
  // within the count.
  if (file.volume_count < 1 || file.volume_count > kMaxVolumes || request.volume < 1 ||
      request.volume > file.volume_count)
    return Invalid(reason, "Volume ou quantidade de volumes inválidos."_cp);
  // A volume's length may exceed neither the server's maximum nor the whole file.
  if (file.size < 0 || request.volume_length < 0 || request.volume_length > max_volume ||
      request.volume_length > file.size)
    return Invalid(reason, "Tamanho do arquivo ou do volume inválido."_cp);
  if (file.volume_count == 1 && request.volume_length != file.size)
    return Invalid(reason, "Tamanho do volume único difere do tamanho do arquivo."_cp);
  if (file.volume_count > 1 && file.compressed)
    return Invalid(reason, "Arquivo em vários volumes deve seguir sem compactação."_cp);
  // The first volume's size is the volume size, and fixes how many there are.
  if (file.volume_count > 1 && request.volume == 1) {
    const std::int64_t size = request.volume_length;
    // The count must be the least that holds the file: with 3 volumes of 100, a file of 250 passes
    // (200 < 250 <= 300), 200 fails because 2 volumes would do, and 301 fails because 3 are too
    // few.
    if (size == 0 || (file.volume_count - 1) * size >= file.size || file.volume_count * size < file.size)
      return Invalid(reason, "Quantidade de volumes incompatível com os tamanhos informados."_cp);
  }
  // A later volume stores its own length here; only volume 1 is checked against the count.
  file.volume_size = file.volume_count == 1 ? file.size : request.volume_length;

  if (header_data.size() > kMaxHeaderData) return Invalid(reason, "Dados de cabeçalho excessivos."_cp);
  const std::string_view header(reinterpret_cast<const char*>(header_data.data()), header_data.size());
  if (operation == kOperationInternalSend) {
    // The destination is what follows the last ';', so a path containing ';' still parses; the
    // part before it is not kept.
    const std::size_t separator = header.rfind(';');
    if (separator == std::string_view::npos) return Invalid(reason, "Destinação interna não informada."_cp);
    file.destination = header.substr(separator + 1);
  } else {
    // Only the first 40 characters must be hexadecimal, and what follows them is not read; they
    // are stored upper-cased.
    if (header.size() < kDigestDigits || !std::all_of(header.begin(), header.begin() + kDigestDigits, IsHexDigit))
      return Invalid(reason, "Hash SHA-1 do arquivo ausente dos dados de cabeçalho."_cp);
    file.sha1 = Upper(header.substr(0, kDigestDigits));
  }
  if (operation == kOperationDestinationSend) {
    file.destination = Trimmed(FieldOf(record, kRecSecondUser));
  } else {
    // Operation 5 reads its destination from the second user field; every other operation reads
    // the CNPJ field instead.
    file.cnpj = std::max<std::int64_t>(DigitsOf(record, kRecCnpj), 0);
  }

  // A resumed send names its protocol; a later volume may name it too, or
  // leave the transaction name there.
  request.resumed = operation == kOperationResumedSend || operation == kOperationResumedTestSend;
  // The protocol is read only for a resumed send or a volume after the first; the first volume of
  // a new send leaves it 0.
  if (request.resumed || request.volume > 1)
    request.protocol = std::max<std::int64_t>(DigitsOf(record, kRecTransaction), 0);
  if (request.resumed && request.protocol == 0) return Invalid(reason, "Protocolo do envio retomado inválido."_cp);
  return 0;
}

std::int64_t VolumeLength(const SentProtocol& file, int volume) {
  if (volume < file.volume_count) return file.volume_size;
  // The last volume gets what remains: size 250 with volume size 100 and 3 volumes gives 100, 100
  // and 50; with a single volume the volume size is the size, so the remainder is the whole file.
  return file.size - static_cast<std::int64_t>(file.volume_count - 1) * file.volume_size;
}
