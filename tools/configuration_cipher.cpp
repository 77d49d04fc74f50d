// Enciphers an institution's configuration text under the programs' file key
// into the copy they read (MARLUNE.CFC), or with -d deciphers such a copy so
// that it can be read.
//
//   configuration_cipher [-d] INPUT OUTPUT
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "common/cipher_file.h"
#include "common/file_key.h"
#include "common/hex.h"
#include "console/load_configuration.h"

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "configuration_cipher: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool decipher = argc == 4 && std::string_view(argv[1]) == "-d";
  if (argc != 3 && !decipher) return Fail("usage: configuration_cipher [-d] INPUT OUTPUT");
  std::string input = argv[decipher ? 2 : 1];
  std::string output = argv[decipher ? 3 : 2];

  std::array<unsigned char, 24> key{};
  HexDecode(key, kFileKeyHex);
  std::span<const unsigned char> chain = std::span<const unsigned char>(key).first(8);

  std::ifstream in(input, std::ios::binary);
  if (!in) return Fail("cannot read " + input);
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (decipher) {
    int length = CipherFile(kCipherFileRead, input, text, static_cast<int>(text.size()), key, chain);
    if (length < 0 || CipherFile(0, output, text, length) != length) return Fail("cannot write " + output);
    return 0;
  }
  if (text.size() < kConfigurationMinLength || text.size() > kConfigurationMaxLength)
    return Fail(input + ": a configuration holds 11 to 1048566 bytes");
  if (CipherFile(0, output, text, static_cast<int>(text.size()), key, chain) <= 0) return Fail("cannot write " + output);
  return 0;
}
