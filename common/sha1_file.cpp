// Streams a file through SHA-1 and encodes the digest as text.
#include "common/sha1_file.h"

#include <cstdio>
#include <memory>

#include "common/hex.h"
#include "common/secure_wipe.h"
#include "common/sha1.h"

namespace {

struct FileCloser {
  // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int Sha1FileText(const std::string& path, std::span<std::uint8_t> buffer, std::span<char, kSha1TextDigits> text) {
  if (buffer.empty()) return kSha1FileReadFailed;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return kSha1FileCannotOpen;
  // The reads go straight into the caller's buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);

  Sha1Context context;
  Sha1Init(context);
  for (;;) {
    // Each pass reuses the caller's buffer from its start.
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    Sha1Update(context, buffer.first(got));
    // A short read means end of file or an error; an empty file ends after one read and gets the
    // digest of no bytes.
    if (got < buffer.size()) break;
  }
  if (std::ferror(file.get())) {
    // Sha1Final is skipped here, so the context is wiped directly.
    SecureWipeObject(context);
    return kSha1FileReadFailed;
  }
  std::uint8_t digest[kSha1DigestBytes];
  Sha1Final(context, digest);
  HexEncode(text, digest);
  return kSha1FileDone;
}
