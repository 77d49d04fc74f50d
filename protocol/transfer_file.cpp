// Writing the transfer file of a volume, and reading back its content length.
#include "protocol/transfer_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/rsa_public.h"
#include "common/secure_wipe.h"
#include "common/tdes.h"
#include "platform/no_follow_file.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline constexpr std::size_t kBlock = 8;

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

// Opens a file for whole pieces: no stdio buffer between it and ours.
File OpenUnbuffered(const std::string& path, const char* mode) {
  File file(std::fopen(path.c_str(), mode));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

// Reads exactly out.size() bytes unless the file ends first; the count read.
std::size_t ReadPiece(std::FILE* file, std::span<unsigned char> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    std::size_t n = std::fread(out.data() + got, 1, out.size() - got, file);
    if (n == 0) break;
    got += n;
  }
  return got;
}

bool WriteAll(std::FILE* file, std::span<const unsigned char> bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// The enciphered content: the source in pieces through one chain, the
// padding on the piece that completes it (or on its own block when that
// piece fills the buffer).
TransferFileOutcome EncipherContent(const TransferFileRequest& request, std::FILE* source, std::FILE* out) {
  std::span<unsigned char> buffer = request.buffer.first(request.buffer.size() / kBlock * kBlock);
  TdesContext context;
  TdesSetup(context, kTdesEncipher, *request.key, std::span(*request.key).first<kBlock>());
  TransferFileOutcome outcome;
  std::int64_t left = request.source_size;
  bool padded = false;
  while (left > 0 && outcome.result == kTransferWritten) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    errno = 0;
    std::size_t got = ReadPiece(source, buffer.first(want));
    if (got < want) {
      outcome = {std::ferror(source) ? kTransferSourceUnreadable : kTransferSourceChanged, ErrnoOr(0)};
      break;
    }
    left -= static_cast<std::int64_t>(got);
    bool last = left == 0 && (got / kBlock + 1) * kBlock <= buffer.size();
    std::size_t length = TdesRun(context, buffer, buffer, got, last);
    padded = last;
    errno = 0;
    if (!WriteAll(out, buffer.first(length))) outcome = {kTransferWriteFailed, ErrnoOr(EIO)};
  }
  if (outcome.result == kTransferWritten && !padded) {
    std::array<unsigned char, kBlock> tail{};
    std::size_t length = TdesRun(context, tail, tail, 0, true);
    errno = 0;
    if (!WriteAll(out, std::span(tail).first(length))) outcome = {kTransferWriteFailed, ErrnoOr(EIO)};
  }
  // The source must end where it was measured.
  if (outcome.result == kTransferWritten && std::fgetc(source) != EOF) outcome = {kTransferSourceChanged, 0};
  SecureWipeObject(context);
  return outcome;
}

// The record's first half under the public key, over the 128 "*".
TransferFileOutcome Seal(const TransferFileRequest& request, std::FILE* out) {
  std::array<std::uint8_t, kRsaBlockBytes> plain;
  std::array<std::uint8_t, kRsaBlockBytes> sealed;
  std::copy_n(request.record->begin(), kControlHalfSize, plain.begin());
  int error = RsaPublicBlock(plain, sealed, request.modulus);
  SecureWipeObject(plain);  // it holds the session key and the password
  if (error != 0) return {kTransferSealFailed, error};
  errno = 0;
  if (std::fseek(out, static_cast<long>(kTransferSealOffset), SEEK_SET) != 0 || !WriteAll(out, sealed))
    return {kTransferWriteFailed, ErrnoOr(EIO)};
  return {};
}

TransferFileOutcome WriteParts(const TransferFileRequest& request, std::FILE* source, std::FILE* out) {
  std::array<unsigned char, kTransferSealOffset + kControlHalfSize> head;
  std::copy_n(request.record->begin(), kTransferHeadSize, head.begin());
  std::fill(head.begin() + kTransferSealOffset, head.end(), '*');
  errno = 0;
  if (!WriteAll(out, head) || !WriteAll(out, request.header_data)) return {kTransferWriteFailed, ErrnoOr(EIO)};
  TransferFileOutcome outcome = EncipherContent(request, source, out);
  return outcome.result == kTransferWritten ? Seal(request, out) : outcome;
}

}  // namespace

TransferFileOutcome WriteTransferFile(const TransferFileRequest& request) {
  if (request.buffer.size() < kBlock || request.record == nullptr || request.key == nullptr)
    return {kTransferBadRequest, 0};
  errno = 0;
  File source = OpenUnbuffered(request.source, "rb");
  if (!source) return {kTransferSourceMissing, ErrnoOr(ENOENT)};

  // A new file of ours, whatever a link or file left at the name points to.
  const std::string temporary = request.path + ".part";
  errno = 0;
  File out(CreateFreshFile(temporary));
  if (!out) return {kTransferCannotCreate, ErrnoOr(EIO)};
  std::setvbuf(out.get(), nullptr, _IONBF, 0);
  TransferFileOutcome outcome = WriteParts(request, source.get(), out.get());
  errno = 0;
  if (std::fclose(out.release()) != 0 && outcome.result == kTransferWritten) outcome = {kTransferWriteFailed, ErrnoOr(EIO)};
  if (outcome.result == kTransferWritten && std::rename(temporary.c_str(), request.path.c_str()) != 0)
    outcome = {kTransferWriteFailed, ErrnoOr(EIO)};
  if (outcome.result != kTransferWritten) std::remove(temporary.c_str());
  return outcome;
}

std::int64_t TransferContentLength(const std::string& path, std::size_t header_bytes, const SessionKey& key) {
  File file = OpenUnbuffered(path, "rb");
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file.get());
  const long start = static_cast<long>(kTransferHeaderDataOffset + header_bytes);
  const long content = end - start;
  if (content < static_cast<long>(kBlock) || content % static_cast<long>(kBlock) != 0) return -1;

  // The last block deciphers under the one before it (the chaining value
  // when it is the only one).
  std::array<unsigned char, 2 * kBlock> tail{};
  std::span<unsigned char> previous = std::span(tail).first<kBlock>();
  std::copy_n(key.begin(), kBlock, previous.begin());
  const bool one_block = content == static_cast<long>(kBlock);
  const long from = one_block ? start : end - 2 * static_cast<long>(kBlock);
  std::span<unsigned char> wanted = one_block ? std::span(tail).last(kBlock) : std::span(tail);
  if (std::fseek(file.get(), from, SEEK_SET) != 0 || ReadPiece(file.get(), wanted) != wanted.size()) return -1;

  TdesContext context;
  TdesSetup(context, kTdesDecipher, key, std::span(tail).first<kBlock>());
  std::array<unsigned char, kBlock> last{};
  TdesRun(context, std::span(tail).last(kBlock), last, kBlock, false);
  SecureWipeObject(context);
  const unsigned pad = last[kBlock - 1];
  if (pad < 1 || pad > kBlock) return -1;
  for (std::size_t i = kBlock - pad; i < kBlock; ++i)
    if (last[i] != pad) return -1;
  return static_cast<std::int64_t>(content) - static_cast<std::int64_t>(pad);
}
