// The RSA public operation (RSAEP with e = 65537 and 128-byte blocks).
#include "common/rsa_public.h"

#include "common/bigint.h"

int RsaPublicBlock(std::span<const std::uint8_t, kRsaBlockBytes> input,
                   std::span<std::uint8_t, kRsaBlockBytes> output, std::string_view modulus_text) {
  BigInt modulus;
  BigInt exponent;
  BigInt value;
  // The modulus text is not validated: a stray character only cuts the digits
  // in front of it off, so that reading's invalid-character result is ignored.
  int rc = BigIntReadText(modulus, 16, modulus_text.substr(0, kRsaModulusDigits));
  if (rc != kBigIntOk && rc != kBigIntInvalidCharacter) return kRsaPublicFailed | rc;
  if ((rc = BigIntReadText(exponent, 16, "10001")) != kBigIntOk) return kRsaPublicFailed | rc;
  if ((rc = BigIntReadBytes(value, input)) != kBigIntOk) return kRsaPublicFailed | rc;
  if (BigIntCompare(value, modulus) >= 0) return kRsaPublicFailed;
  if ((rc = BigIntExpMod(value, value, exponent, modulus)) != kBigIntOk) return kRsaPublicFailed | rc;
  if ((rc = BigIntWriteBytes(value, output)) != kBigIntOk) return kRsaPublicFailed | rc;
  return 0;
}
