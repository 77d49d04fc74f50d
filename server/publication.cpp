// Publishing a file: copy with its SHA-1, then the protocol that waits.
#include "server/publication.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "server/stream_crypto.h"

namespace {

// Used as the deleter of File, so each opened stream is closed on every early return; unique_ptr
// never calls its deleter for a null pointer, so a failed fopen is not passed to fclose.
struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// ASCII-only tests, independent of the locale, so the unit checks below give the same answer
// everywhere.
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies source to target and gives the SHA-1 of the bytes copied.
bool CopyWithDigest(const std::string& source, const std::string& target, std::int64_t& size, std::string& sha1) {
  // Both files are opened and the digest started before one combined check; whatever did open is
  // closed by File on the false return.
  File in(std::fopen(source.c_str(), "rb"));
  File out(std::fopen(target.c_str(), "wb"));
  DigestStream digest;
  if (!in || !out || !digest.Start()) return false;
  // A 1 MiB buffer: each piece read is digested and written before the next read.
  std::vector<std::uint8_t> buffer(1 << 20);
  size = 0;
  for (;;) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), in.get());
    // fread returns 0 both at end of file and on a read error; the ferror test after the loop
    // tells them apart.
    if (count == 0) break;
    const auto piece = std::span<const std::uint8_t>(buffer).first(count);
    if (!digest.Update(piece) || std::fwrite(piece.data(), 1, count, out.get()) != count) return false;
    size += static_cast<std::int64_t>(count);
  }
  if (std::ferror(in.get()) || std::fflush(out.get()) != 0) return false;
  sha1 = digest.FinishHex();
  // out is released and closed here so that a failed close, which can report a delayed write
  // error, fails the copy; on earlier returns the deleter closes it unchecked.
  return !sha1.empty() && std::fclose(out.release()) == 0;
}

}  // namespace

std::string UnitOf(std::string_view typed) {
  // Takes what precedes the first '.', '/' or space; with none, find_first_of gives npos and min
  // makes it the whole text. "12345678x.oper" gives "12345678X" (9 characters, a digit first),
  // which is returned; "abcd" gives "".
  std::string unit(typed.substr(0, std::min(typed.find_first_of("./ "), typed.size())));
  std::transform(unit.begin(), unit.end(), unit.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  const bool letters = unit.size() == 5 && std::all_of(unit.begin(), unit.end(), IsUpper);
  const bool code = unit.size() == 9 && IsDigit(unit[0]) &&
                    std::all_of(unit.begin(), unit.end(), [](char c) { return IsUpper(c) || IsDigit(c); });
  return letters || code ? unit : std::string();
}

std::string PlainFileName(std::string_view name, std::string_view fallback) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string plain;
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != ':') plain.push_back(c);
  // Keeps the last 12 characters so the extension survives: "relatorio_final.txt" (19) becomes
  // "io_final.txt".
  if (plain.size() > 12) plain.erase(0, plain.size() - 12);
  const std::size_t start = plain.find_first_not_of(' ');
  // Leading spaces go after the cut; a name of spaces only gives npos, min clears it, and the
  // fallback is returned.
  plain.erase(0, std::min(start, plain.size()));
  if (plain.empty() || plain == "." || plain == "..") return std::string(fallback);
  return plain;
}

std::int64_t PublishFile(Store& store, const std::string& files_dir, const std::string& source,
                         const Publication& publication, std::string& error) {
  SentProtocol sent;
  sent.sender = kPublisher;
  sent.document = publication.document;
  sent.file_code = publication.file_code;
  sent.short_name = PlainFileName(publication.name, "ARQUIVO");
  sent.origin = publication.origin;
  std::error_code failure;
  // The size is taken before any protocol exists, so an unreadable or empty source is refused
  // without using a protocol number; file_size reports through failure instead of throwing.
  sent.size = static_cast<std::int64_t>(std::filesystem::file_size(source, failure));
  if (failure || sent.size == 0) {
    error = failure ? "cannot read " + source : "the file " + source + " is empty";
    return 0;
  }
  // Recorded without its recipient until the copy is whole, so that nobody
  // is offered half a file.
  const std::int64_t number = store.AddSentProtocol(sent);
  if (number == 0) {
    error = "no protocol left, or the database failed";
    return 0;
  }
  // The copy is written under "<number>.part" and only the rename gives it its final name, the
  // protocol number unpadded.
  const std::string path = files_dir + "/" + std::to_string(number);
  const std::string part = path + ".part";
  std::string sha1;
  std::int64_t size = 0;
  std::error_code ignored;
  // A copied size different from the recorded one means the source changed after it was measured;
  // the partial copy is removed and the protocol closed as rejected rather than left open.
  if (!CopyWithDigest(source, part, size, sha1) || size != sent.size) {
    std::filesystem::remove(part, ignored);
    store.EndSentProtocol(number, kProtocolRejected, "", "", "");
    error = "cannot copy " + source + " whole";
    return 0;
  }
  // The rename's error lands in ignored, which is then tested, so a failed rename and a failed
  // store update end the same way.
  std::filesystem::rename(part, path, ignored);
  if (ignored ||
      store.EndSentProtocol(number, kProtocolComplete, sha1, path, publication.recipient) != kStoreOk) {
    error = "cannot keep the file " + path;
    return 0;
  }
  return number;
}

std::int64_t PublishReply(Store& store, const std::string& files_dir, const SentProtocol& answered,
                          std::string& error) {
  char number[16];
  // The number is reduced modulo 100000000 and zero-padded to 8 digits, so protocol 123 gives
  // "00000123"; it names the reply's text, its temporary file and its ".RET" name.
  std::snprintf(number, sizeof number, "%08lld", static_cast<long long>(answered.number % 100000000));
  const std::string text = std::string("Resposta ao protocolo ") + number + ": arquivo " + answered.short_name +
                           " recebido com " + std::to_string(answered.size) + " bytes.\r\n";
  const std::string source = files_dir + "/" + number + ".reply";
  {
    File out(std::fopen(source.c_str(), "wb"));
    if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() ||
        std::fclose(out.release()) != 0) {
      error = "cannot write " + source;
      return 0;
    }
  }
  Publication reply;
  // The reply goes to the sender's unit; when UnitOf cannot read one, nothing is published and the
  // error below is set.
  reply.recipient = UnitOf(answered.sender);
  reply.document = answered.document;
  reply.file_code = answered.file_code;
  reply.name = std::string(number) + ".RET";
  reply.origin = answered.number;
  const std::int64_t published = reply.recipient.empty() ? 0 : PublishFile(store, files_dir, source, reply, error);
  if (reply.recipient.empty()) error = "the sender has no unit";
  std::error_code ignored;
  // The temporary text is removed in every case, since PublishFile has already kept its own copy
  // under the new protocol.
  std::filesystem::remove(source, ignored);
  return published;
}
