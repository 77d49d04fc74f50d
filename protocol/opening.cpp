// Enciphering of the opening message and checks of the first answer.
#include "protocol/opening.h"

#include <algorithm>
#include <cstring>

#include "common/rsa_public.h"
#include "common/tdes.h"
#include "protocol/operations.h"

// The loop starts at half 1 when first_half_ready is set, so out's first 128 bytes are kept and
// only bytes 128 to 255 are written. The first failing half returns its error at once and leaves
// out partly written.
int EncipherControlRecord(const ControlRecord& record, bool first_half_ready, std::span<unsigned char, 256> out,
                          std::string_view modulus_text) {
  for (std::size_t half = first_half_ready ? 1 : 0; half < 2; ++half) {
    std::array<std::uint8_t, kRsaBlockBytes> plain;
    std::memcpy(plain.data(), record.data() + half * kControlHalfSize, kControlHalfSize);
    int error = RsaPublicBlock(plain, out.subspan(half * kControlHalfSize).first<kRsaBlockBytes>(), modulus_text);
    if (error != 0) return error;
  }
  return 0;
}

// The key also gives the chaining value, its first 8 bytes. Input and output are the same span, so
// the plain bytes are overwritten.
std::size_t EncipherSessionData(std::span<unsigned char> data, std::size_t length, const SessionKey& key) {
  return TdesOneShot(0, data, data, length, key, std::span(key).first<8>());
}

std::size_t DecipherSessionData(std::span<unsigned char> data, const SessionKey& key) {
  return TdesOneShot(kTdesOneShotDecipher, data, data, data.size(), key, std::span(key).first<8>());
}

bool AnswerMatches(const ControlRecord& sent, const ControlRecord& answer, int operation, bool version_rule) {
  std::size_t offset = kAnswerCheckOffset;
  std::size_t length = IsSendOperation(operation) ? kAnswerCheckSend : kAnswerCheckOther;
  // A version field of only spaces leaves find_first_not_of at npos. The compared window then
  // moves to the program name and its version, which are adjacent fields.
  if (version_rule && operation == kOperationVerify &&
      FieldOf(sent, kRecVersion).find_first_not_of(' ') == std::string_view::npos) {
    offset = kRecProgram.offset;
    length = kRecProgram.width + kRecProgramVersion.width;
  }
  // The answer is compared over the same window of its own bytes. Bytes outside that window may
  // differ freely.
  return std::equal(sent.begin() + static_cast<std::ptrdiff_t>(offset),
                    sent.begin() + static_cast<std::ptrdiff_t>(offset + length),
                    answer.begin() + static_cast<std::ptrdiff_t>(offset));
}
