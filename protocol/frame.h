// The message frame of the transfer protocol: a 16-byte header of four
// little-endian signed 32-bit integers (code, status, total length with the
// header, detail) followed by the payload, with no terminator, checksum or
// padding; and the message codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kFrameHeaderSize = 16;
inline constexpr std::size_t kFrameCodeOffset = 0;
inline constexpr std::size_t kFrameStatusOffset = 4;
inline constexpr std::size_t kFrameLengthOffset = 8;
inline constexpr std::size_t kFrameDetailOffset = 12;

// Message codes. The opening code is the configuration's SeqKey (111 unless
// it says otherwise); the server answers it with the opening code + 1.
inline constexpr std::int32_t kDefaultOpeningCode = 111;
inline constexpr std::int32_t kCodeSendChunk = 120;      // client: one chunk of the file being sent
inline constexpr std::int32_t kCodeChunkAccepted = 121;  // server: chunk accepted
inline constexpr std::int32_t kCodeChunkRequest = 130;   // client: send me the next chunk (no payload)
inline constexpr std::int32_t kCodeChunk = 131;          // server: one enciphered chunk of the file received
inline constexpr std::int32_t kCodeEndOfTransfer = 190;  // client: status 0 done, else abandoned with status and detail
inline constexpr std::int32_t kCodeEndOfSession = 191;   // server: its status and detail are the session's verdict

struct FrameHeader {
  std::int32_t code = 0;
  std::int32_t status = 0;
  std::int32_t length = 0;  // whole message, header included
  std::int32_t detail = 0;
};

void EncodeFrameHeader(std::span<unsigned char, kFrameHeaderSize> out, const FrameHeader& header);
FrameHeader DecodeFrameHeader(std::span<const unsigned char, kFrameHeaderSize> in);

// Little-endian 32-bit fields, wherever they sit.
void StoreInt32(std::span<unsigned char, 4> out, std::int32_t value);
std::int32_t LoadInt32(std::span<const unsigned char, 4> in);
