// Whole-file read and write through triple-DES CBC.
#include "common/cipher_file.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/secure_wipe.h"
#include "common/tdes.h"

namespace {

// Closes the stream when a File goes out of scope; the callers that need fclose's result release
// the pointer and close it themselves, so it is never closed twice.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A view of the same storage as unsigned bytes, not a copy, so deciphering through it changes the
// caller's buffer in place.
std::span<unsigned char> AsBytes(std::span<char> text) {
  return {reinterpret_cast<unsigned char*>(text.data()), text.size()};
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

int ReadFile(int flags, const std::string& path, std::span<char> buffer, int length,
             std::span<const unsigned char> key, std::span<const unsigned char> initial_chain) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return kCipherFileNotOpened;
  std::size_t size = std::fread(buffer.data(), 1, static_cast<std::size_t>(length), file.get());
  // The file is closed before deciphering, and a read error is not told apart from a short file:
  // both just give a smaller size.
  file.reset();
  if (!key.empty()) {
    int one_shot = kTdesOneShotDecipher | ((flags & kCipherFileNoPadding) != 0 ? kTdesOneShotNoPadding : 0);
    auto bytes = AsBytes(buffer.first(size));
    // Input and output are the same bytes; the returned length replaces the read size, since
    // dropping the padding can shorten it.
    size = TdesOneShot(one_shot, bytes, bytes, size, key.first<24>(), initial_chain.first<8>());
  }
  if ((flags & kCipherFileText) != 0) {
    while (size > 0 && IsLineEnd(buffer[size - 1])) --size;
    // When the text fills the whole buffer there is no room, and no NUL is written.
    if (size < buffer.size()) buffer[size] = '\0';
  }
  return static_cast<int>(size);
}

// Writes bytes to a new file beside path and renames it over path.
bool ReplaceFile(const std::string& path, std::span<const unsigned char> bytes, bool secret) {
  namespace fs = std::filesystem;
  std::error_code status_error;
  // The error_code form does not throw when path is missing; exists() on that status is then false
  // and the permission step below is skipped.
  fs::file_status old_status = fs::status(path, status_error);
  std::string temporary;
  File file;
  // The "x" mode fails on a name that already exists, so up to 100 numbered names are tried before
  // giving up.
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temporary = path + ".tmp" + std::to_string(stamp + attempt);
    file.reset(std::fopen(temporary.c_str(), "wbx"));  // "x": never take over an existing name
  }
  if (!file) return false;
  std::error_code error;
  if (fs::exists(old_status))
    fs::permissions(temporary, old_status.permissions(), error);
  else if (secret)
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, error);
  // A failed permission change skips the write, and the temporary file is removed below.
  bool ok = !error && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // fclose runs even when the write failed, and its result counts because buffered bytes are only
  // flushed at close.
  ok = std::fclose(file.release()) == 0 && ok;
  if (ok) fs::rename(temporary, path, error);
  if (!ok || error) {
    // The old file is not touched on any failure here; a failure to remove the temporary file
    // still returns false.
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

bool AppendFile(const std::string& path, std::span<const unsigned char> bytes) {
  File file(std::fopen(path.c_str(), "ab"));
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  return std::fclose(file.release()) == 0 && ok;
}

int WriteFile(int flags, const std::string& path, std::span<const char> data, std::span<const unsigned char> key,
              std::span<const unsigned char> initial_chain) {
  // Room for CR LF and a whole block of padding.
  std::vector<unsigned char> copy;
  try {
    // 10 is 2 bytes for CR LF plus one 8-byte block.
    copy.resize(data.size() + 10);
  } catch (const std::bad_alloc&) {
    return kCipherFileNoMemory;
  }
  std::memcpy(copy.data(), data.data(), data.size());
  std::size_t size = data.size();
  if ((flags & kCipherFileText) != 0) {
    copy[size++] = '\r';
    copy[size++] = '\n';
  }
  if (!key.empty()) {
    int one_shot = (flags & kCipherFileNoPadding) != 0 ? kTdesOneShotNoPadding : 0;
    size = TdesOneShot(one_shot, copy, copy, size, key.first<24>(), initial_chain.first<8>());
  }
  std::span<const unsigned char> bytes(copy.data(), size);
  // Appending writes straight into the file, with no temporary name and no change to permissions.
  bool ok = (flags & kCipherFileAppend) != 0 ? AppendFile(path, bytes) : ReplaceFile(path, bytes, !key.empty());
  SecureWipe(std::as_writable_bytes(std::span(copy)));  // it held the plain text
  return ok ? static_cast<int>(size) : kCipherFileNotOpened;
}

}  // namespace

int CipherFile(int flags, std::string_view path, std::span<char> buffer, int length,
               std::span<const unsigned char> key, std::span<const unsigned char> initial_chain) {
  if (flags < 0 || flags > kCipherFileHighestFlags) return kCipherFileBadArguments;
  if (length < 0 || static_cast<std::size_t>(length) > buffer.size()) return kCipherFileBadArguments;
  // This check is what lets first<24> and first<8> further down rely on the spans being long
  // enough.
  if (!key.empty() && (key.size() != 24 || initial_chain.size() != 8)) return kCipherFileBadArguments;
  std::string name(path);
  if ((flags & kCipherFileRead) != 0) {
    if (length == 0) return kCipherFileBadArguments;
    return ReadFile(flags, name, buffer, length, key, initial_chain);
  }
  // Only the first `length` bytes are written; the rest of the buffer is neither read nor changed.
  return WriteFile(flags, name, buffer.first(static_cast<std::size_t>(length)), key, initial_chain);
}
