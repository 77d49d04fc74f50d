// The triple-DES context, its streaming and one-shot runs, and the padding.
#include "common/tdes.h"

#include <algorithm>
#include <functional>

#include "common/secure_wipe.h"

namespace {

// True when the two buffers share memory without being the same buffer.
bool OverlapsElsewhere(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  // The same start pointer means in-place work, which is allowed; std::less orders pointers into
  // unrelated arrays, which the built-in < does not guarantee.
  if (a.data() == b.data() || a.empty() || b.empty()) return false;
  std::less<const unsigned char*> before;
  return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

std::size_t Encipher(TdesContext& context, std::span<unsigned char> input, std::span<unsigned char> output,
                     std::size_t length, bool padding) {
  std::size_t whole = length / 8 * 8;
  // Padding always adds a block: 13 bytes become 16 with fill 3, 16 become 24 with eight bytes of
  // 8; without padding 13 become 16 with zeros.
  std::size_t total = padding ? whole + 8 : (length + 7) / 8 * 8;
  if (total > input.size() || total > output.size()) return 0;
  auto fill = static_cast<unsigned char>(padding ? total - length : 0);
  // The fill is written into input past length, so input must reach total bytes; both sizes are
  // checked before anything is written.
  std::fill(input.begin() + static_cast<std::ptrdiff_t>(length), input.begin() + static_cast<std::ptrdiff_t>(total),
            fill);
  tdes::CbcEncipher(context.forward, context.chain, input.first(total), output.first(total));
  return total;
}

std::size_t Decipher(TdesContext& context, std::span<unsigned char> input, std::span<unsigned char> output,
                     std::size_t length, bool padding) {
  std::size_t whole = length / 8 * 8;
  if (whole > output.size()) return 0;
  tdes::CbcDecipher(context.reverse, context.chain, input.first(whole), output.first(whole));
  if (!padding || whole == 0) return whole;
  unsigned char last = output[whole - 1];
  // A last byte of 1 to 8 is taken as the pad count and removed: a final byte 3 gives whole - 3;
  // any other value leaves whole.
  return last >= 1 && last <= 8 ? whole - last : whole;
}

}  // namespace

int TdesSetup(TdesContext& context, int direction, TdesKey key, TdesChainingValue initial_chain) {
  tdes::DesSchedule k1 = tdes::EncipherSchedule(key.subspan<0, 8>());
  tdes::DesSchedule k2 = tdes::EncipherSchedule(key.subspan<8, 8>());
  tdes::DesSchedule k3 = tdes::EncipherSchedule(key.subspan<16, 8>());
  // forward applies k1, k2 reversed and k3; reverse applies the same schedules in the opposite
  // order with each reversal flipped, undoing forward.
  context.forward = tdes::Join(k1, tdes::Reversed(k2), k3);
  context.reverse = tdes::Join(tdes::Reversed(k3), k2, tdes::Reversed(k1));
  std::copy(initial_chain.begin(), initial_chain.end(), context.chain.begin());
  // Any direction other than kTdesEncipher deciphers.
  context.direction = direction == kTdesEncipher ? kTdesEncipher : kTdesDecipher;
  return 0;
}

std::size_t TdesRun(TdesContext& context, std::span<unsigned char> input, std::span<unsigned char> output,
                    std::size_t length, bool padding) {
  // A length past input, or buffers that partly overlap, give 0 with nothing written.
  if (length > input.size() || OverlapsElsewhere(input, output)) return 0;
  return context.direction == kTdesEncipher ? Encipher(context, input, output, length, padding)
                                            : Decipher(context, input, output, length, padding);
}

std::size_t TdesOneShot(int flags, std::span<unsigned char> input, std::span<unsigned char> output,
                        std::size_t length, TdesKey key, TdesChainingValue initial_chain) {
  TdesContext context;
  TdesSetup(context, (flags & kTdesOneShotDecipher) != 0 ? kTdesDecipher : kTdesEncipher, key, initial_chain);
  std::size_t result = TdesRun(context, input, output, length, (flags & kTdesOneShotNoPadding) == 0);
  SecureWipeObject(context);  // the schedules give the key away
  return result;
}

std::int64_t PaddedLength(std::int64_t length) {
  if (length < 1 || length > 2147483640) return 0;
  // 8 gives 16 and 13 gives 16: one block more than the whole blocks, matching padded
  // encipherment.
  return length / 8 * 8 + 8;
}
