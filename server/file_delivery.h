// A stored file handed out to a client: one volume of it (or a zip made of
// the whole file) enciphered under the session key in triple-DES CBC, the
// chaining value being the key's first 8 bytes, padded at its end, chunk by
// chunk as the client's requests (130) arrive. Nothing but one chunk is held
// in memory; a zip made for the delivery is removed with it.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/control_record.h"

// The event of a protocol whose file its recipient took (situation table: "Recebido pelo destinatário").
inline constexpr int kEventTaken = 19;

class FileDelivery {
  struct OpenKey {};

 public:
  explicit FileDelivery(OpenKey) {}
  // Delivers length bytes of path from offset. temporary, when not empty,
  // is a file of the server's own to remove at the end. Null with error set
  // when the file cannot be read or the cipher cannot start.
  static std::unique_ptr<FileDelivery> Open(const std::string& path, std::int64_t offset, std::int64_t length,
                                            const SessionKey& key, std::string temporary, std::string& error);
  ~FileDelivery();
  FileDelivery(const FileDelivery&) = delete;
  FileDelivery& operator=(const FileDelivery&) = delete;

  // The next enciphered chunk: at most chunk_size plain bytes (a multiple of
  // 8), with the padding added to the last one, and never more than
  // chunk_size bytes in all. Empty once everything went out, or on a failure.
  std::span<const std::uint8_t> Next(std::size_t chunk_size);

  bool finished() const { return remaining_ == 0 && finalized_; }
  bool failed() const { return failed_; }

  // What the server records once the client confirmed the whole volume.
  struct Completion {
    std::int64_t protocol = 0;
    bool last_volume = false;
    bool taken = false;  // the recipient now holds the whole file
    int event = 0;       // the event of the protocol to record
  };
  Completion completion;

 private:
  struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
  };
  struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> cipher_;
  std::int64_t remaining_ = 0;  // plain bytes still to read
  bool finalized_ = false;      // the padding went out
  bool failed_ = false;
  std::string temporary_;
  std::vector<std::uint8_t> plain_;
  std::vector<std::uint8_t> out_;
};
