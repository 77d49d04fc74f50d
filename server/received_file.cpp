// Received files on disk: names, writes, expansion, digest and the rename.
#include "server/received_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/cp1252_literal.h"
#include "server/server_status.h"
#include "server/stream_crypto.h"

namespace {

// 1 MiB, the least size ExpandSingleEntry and HashFile grow the shared work buffer to.
constexpr std::size_t kWorkBuffer = 1048576;

struct ArchiveCloser {
  // zip_discard closes the archive without writing anything back, which suits an archive opened
  // read-only.
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};

FileOutcome Failure(std::int32_t status, std::string_view text) { return FileOutcome{status, std::string(text), {}}; }

// A failed write or sync: a full disk is the sender's news, anything else ours.
FileOutcome WriteFailure(int error) {
  // No space and quota exceeded give kServerNoSpace with an empty text; any other errno goes into
  // the text of an internal failure.
  if (error == ENOSPC || error == EDQUOT) return Failure(kServerNoSpace, {});
  return Failure(kServerInternalFailure,
                 "Falha " + std::to_string(error) + std::string(" na gravação do arquivo recebido."_cp));
}

std::string Numbered(const std::string& files_dir, std::int64_t protocol, const char* suffix) {
  char name[32];
  // The protocol is zero-padded to 8 digits, so protocol 42 with ".part" gives files_dir +
  // "/00000042.part"; 32 characters hold it with any suffix used here.
  std::snprintf(name, sizeof name, "/%08lld%s", static_cast<long long>(protocol), suffix);
  return files_dir + name;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Self-assignment is skipped, as it would close the descriptor and then keep it; the source gets
  // -1 so only one object closes the descriptor.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::string ReceivedFilePath(const std::string& files_dir, std::int64_t protocol) {
  return Numbered(files_dir, protocol, "");
}
std::string PartialFilePath(const std::string& files_dir, std::int64_t protocol) {
  return Numbered(files_dir, protocol, ".part");
}
std::string CompressedPartPath(const std::string& files_dir, std::int64_t protocol) {
  return Numbered(files_dir, protocol, ".zip.part");
}

// There is no O_TRUNC, so an existing partial file keeps its bytes and volumes written earlier at
// their offsets stay in place.
FileDescriptor OpenForWriting(const std::string& path) {
  // Never through a link: the file is ours, in our own directory, or nothing.
  return FileDescriptor(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

FileOutcome WriteAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
  // pwrite may write fewer bytes than asked, so the span and the offset advance together until
  // every byte is written.
  while (!bytes.empty()) {
    const ssize_t written = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes is taken as a full disk and reported as no space, rather than looping
    // forever.
    if (written <= 0) return WriteFailure(written < 0 ? errno : ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += written;
  }
  return {};
}

FileOutcome ExpandSingleEntry(const std::string& archive_path, int target, std::int64_t size,
                              std::vector<std::uint8_t>& buffer) {
  int error = 0;
  // ZIP_CHECKCONS asks libzip for extra consistency checks on opening; any open failure refuses
  // the sender's content.
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) return Failure(kServerTransferInvalid, "Conteúdo compactado não é um arquivo zip legível."_cp);
  if (zip_get_num_entries(archive.get(), 0) != 1)
    return Failure(kServerTransferInvalid, "Conteúdo compactado deve ter um único arquivo."_cp);
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), 0, 0));
  if (!entry) return Failure(kServerTransferInvalid, "Conteúdo compactado ilegível."_cp);
  // The target is emptied first, so bytes left by an earlier attempt cannot trail the expanded
  // content.
  if (ftruncate(target, 0) != 0) return WriteFailure(errno);

  DigestStream digest;
  if (!digest.Start()) return Failure(kServerInternalFailure, "Falha no cálculo do hash."_cp);
  buffer.resize(std::max(buffer.size(), kWorkBuffer));
  std::int64_t expanded = 0;
  for (;;) {
    // One byte more than the rest is asked for, so an entry longer than
    // declared shows itself without being written.
    const auto wanted = static_cast<std::uint64_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(buffer.size()), size - expanded + 1));
    const zip_int64_t count = zip_fread(entry.get(), buffer.data(), wanted);
    if (count < 0) return Failure(kServerTransferInvalid, "Conteúdo compactado corrompido."_cp);
    if (count == 0) break;
    // With size 10 and a 1 MiB buffer, 11 bytes are asked for; an entry yielding 11 fails here
    // with nothing written, one yielding 10 is written and the next read, asking for 1, must
    // return 0.
    if (expanded + count > size)
      return Failure(kServerTransferInvalid, "Conteúdo descompactado maior que o tamanho informado."_cp);
    const auto bytes = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(count));
    // Each piece is written at offset expanded, so the file grows in order from its start.
    if (FileOutcome written = WriteAt(target, bytes, expanded); written.status != 0) return written;
    digest.Update(bytes);
    expanded += count;
  }
  // An entry that ends early is refused too, so success means exactly size bytes were written and
  // hashed.
  if (expanded != size)
    return Failure(kServerTransferInvalid, "Conteúdo descompactado menor que o tamanho informado."_cp);
  return FileOutcome{0, {}, digest.FinishHex()};
}

FileOutcome HashFile(int fd, std::int64_t size, std::vector<std::uint8_t>& buffer) {
  DigestStream digest;
  if (!digest.Start()) return Failure(kServerInternalFailure, "Falha no cálculo do hash."_cp);
  buffer.resize(std::max(buffer.size(), kWorkBuffer));
  // pread at explicit offsets advances by what each call returned, leaving the descriptor's file
  // position unused and unchanged.
  for (std::int64_t done = 0; done < size;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()),
                                                                        size - done));
    const ssize_t count = pread(fd, buffer.data(), wanted, done);
    if (count < 0 && errno == EINTR) continue;
    // A read of 0 before size bytes means the file is shorter than expected, reported as an
    // internal failure.
    if (count <= 0) return Failure(kServerInternalFailure, "Falha na leitura do arquivo recebido."_cp);
    digest.Update(std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(count)));
    done += count;
  }
  return FileOutcome{0, {}, digest.FinishHex()};
}

FileOutcome KeepFile(int fd, const std::string& partial, const std::string& complete) {
  // Data is synced before the rename, so the complete name never points at bytes held only in the
  // cache; a full disk here is reported like a failed write.
  if (fdatasync(fd) != 0) return WriteFailure(errno);
  if (std::rename(partial.c_str(), complete.c_str()) != 0)
    return Failure(kServerInternalFailure, "Falha ao guardar o arquivo recebido."_cp);
  return {};
}
