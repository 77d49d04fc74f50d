// Private-key decoding of the control record and the opening data.
#include "server/opening_decode.h"

#include <cstring>

int DecodeOpening(const ServerKey& key, std::span<const std::uint8_t> payload, OpeningRequest& request) {
  if (payload.size() < kControlRecordSize) return kOpeningTooShort;
  for (std::size_t half = 0; half < 2; ++half) {
    std::array<std::uint8_t, kRsaBlock> plain{};
    if (!RsaPrivateBlock(key, payload.subspan(half * kControlHalfSize).first<kRsaBlock>(), plain))
      return kOpeningUnreadable;
    std::memcpy(request.record.data() + half * kControlHalfSize, plain.data(), plain.size());
  }
  request.key = SessionKeyOf(request.record);

  // The data length is the plain count; exactly its padded size must follow.
  const std::int64_t length = DigitsOf(request.record, kRecDataLength);
  const std::span<const std::uint8_t> rest = payload.subspan(kControlRecordSize);
  request.data.clear();
  if (length < 0) return kOpeningBadData;
  if (length == 0) return rest.empty() ? kOpeningOk : kOpeningBadData;
  if (rest.size() != PaddedSize(static_cast<std::size_t>(length))) return kOpeningBadData;
  if (!TdesDecipher(request.key, rest, request.data) || request.data.size() != static_cast<std::size_t>(length))
    return kOpeningBadData;
  return kOpeningOk;
}
