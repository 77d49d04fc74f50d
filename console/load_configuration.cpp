// Loading the configuration text and writing its enciphered copy.
#include "console/load_configuration.h"

#include <cstdint>
#include <span>

#include "common/cipher_file.h"
#include "common/file_status.h"
#include "common/tdes.h"

namespace {

// The cipher's block size in bytes. The first 8 bytes of the key also serve as the starting block
// when deciphering and enciphering.
inline constexpr std::size_t kBlock = 8;

// The size of a regular file, or -1.
std::int64_t RegularFileSize(std::string_view path) {
  // A missing path, or one that is not a regular file (a directory, say), gives -1, so callers can
  // reject both with a single size test.
  int kind = 0;
  std::int64_t size = 0;
  if (GetFileStatus64(path, 0, &kind, &size) != kPathExists || kind != kKindFile) return -1;
  return size;
}

// Reads the enciphered copy and deciphers it in the buffer. Its padding is
// checked whole, so a copy made under another key is refused instead of
// giving a text of garbage.
bool ReadEnciphered(std::string_view path, const RunState& state, std::span<char> buffer, std::size_t& length) {
  // The copy must hold at least two whole blocks, be a multiple of 8 and fit the buffer: a 24-byte
  // file passes, while a 20-byte one or one larger than the work buffer is refused before any
  // read.
  std::int64_t size = RegularFileSize(path);
  if (size < static_cast<std::int64_t>(2 * kBlock) || size > static_cast<std::int64_t>(buffer.size()) ||
      size % kBlock != 0)
    return false;
  int read = CipherFile(kCipherFileRead, path, buffer, static_cast<int>(size));
  if (read != size) return false;
  auto bytes = std::span(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<std::size_t>(read));
  TdesKey key(state.file_key);
  // Deciphers in place without removing padding, so the padding is checked by hand below.
  TdesOneShot(kTdesOneShotDecipher | kTdesOneShotNoPadding, bytes, bytes, bytes.size(), key, key.first<kBlock>());
  // The last byte gives the pad count, 1 to 8, and every one of those last bytes must equal it.
  // For example, a 13-byte text ends in three bytes of value 3 in a 16-byte copy, giving length
  // 13.
  unsigned char pad = bytes.back();
  if (pad < 1 || pad > kBlock) return false;
  for (std::size_t i = bytes.size() - pad; i < bytes.size(); ++i)
    if (bytes[i] != pad) return false;
  length = bytes.size() - pad;
  return true;
}

bool ReadPlain(std::string_view path, std::span<char> buffer, std::size_t& length) {
  std::int64_t size = RegularFileSize(path);
  if (size < 1 || size > static_cast<std::int64_t>(kConfigurationMaxLength) ||
      size > static_cast<std::int64_t>(buffer.size()))
    return false;
  int read = CipherFile(kCipherFileRead, path, buffer, static_cast<int>(size));
  // A short read is accepted; length is what was actually read.
  if (read < 0) return false;
  length = static_cast<std::size_t>(read);
  return true;
}

bool WriteEnciphered(std::string_view path, const RunState& state, std::span<char> text) {
  std::span<const unsigned char> key(state.file_key);
  // Flags 0 makes CipherFile encipher under the file key. Success is judged by the written count
  // matching the padded size of the text.
  int written = CipherFile(0, path, text, static_cast<int>(text.size()), key, key.first(kBlock));
  return written == PaddedLength(static_cast<std::int64_t>(text.size()));
}

}  // namespace

std::string EncipheredConfigurationPath(std::string_view plain_path) {
  std::string path(plain_path);
  // Example: "setup.CFG" becomes "setup.CFC". An empty name stays empty.
  if (!path.empty()) path.back() = 'C';
  return path;
}

bool LoadConfiguration(RunState& state, int mode, std::size_t received_length) {
  std::span<char> buffer(reinterpret_cast<char*>(state.work_buffer.data()), state.work_buffer.size());
  const std::string& plain = state.files.configuration;
  const std::string enciphered = EncipheredConfigurationPath(plain);

  std::size_t length = 0;
  bool read = false;
  if (mode == kLoadEnciphered) {
    read = ReadEnciphered(enciphered, state, buffer, length);
  } else if (mode == kLoadPlain) {
    read = ReadPlain(plain, buffer, length);
  } else if (mode == kLoadReceived) {
    // The received text is already in the work buffer; only its length is checked here.
    length = received_length;
    read = length <= buffer.size();
  }
  // An unknown mode leaves read false and so fails too.
  if (!read || length < kConfigurationMinLength || length > kConfigurationMaxLength) return false;

  std::span<char> text = buffer.first(length);
  // The enciphered copy is written before the text is adopted. If that write fails, the
  // configuration in use stays unchanged.
  if (mode != kLoadEnciphered && !WriteEnciphered(enciphered, state, text)) return false;
  state.configuration.text.assign(text.begin(), text.end());
  ReadConfigurationVersion(state.configuration, state.settings);
  // A received text updates only the text and its version, so the settings chosen at start-up are
  // kept.
  if (mode == kLoadReceived) return true;
  ReadStartupSettings(state.configuration, state.call, state.files.settings, state.settings);
  return true;
}
