// Encoding and decoding of the frame header.
#include "protocol/frame.h"

// Least significant byte first: 0x01020304 is stored as 04 03 02 01; negative values go out as
// their two's-complement bits.
void StoreInt32(std::span<unsigned char, 4> out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The inverse of StoreInt32: bytes 04 03 02 01 give 0x01020304.
std::int32_t LoadInt32(std::span<const unsigned char, 4> in) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

void EncodeFrameHeader(std::span<unsigned char, kFrameHeaderSize> out, const FrameHeader& header) {
  StoreInt32(out.subspan<kFrameCodeOffset, 4>(), header.code);
  StoreInt32(out.subspan<kFrameStatusOffset, 4>(), header.status);
  StoreInt32(out.subspan<kFrameLengthOffset, 4>(), header.length);
  StoreInt32(out.subspan<kFrameDetailOffset, 4>(), header.detail);
}

// Reads the four fields at offsets 0, 4, 8 and 12; the values are not checked here.
FrameHeader DecodeFrameHeader(std::span<const unsigned char, kFrameHeaderSize> in) {
  return {LoadInt32(in.subspan<kFrameCodeOffset, 4>()), LoadInt32(in.subspan<kFrameStatusOffset, 4>()),
          LoadInt32(in.subspan<kFrameLengthOffset, 4>()), LoadInt32(in.subspan<kFrameDetailOffset, 4>())};
}
