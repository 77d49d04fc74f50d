// Assembling one client message from the bytes as they arrive. The header's
// length is the client's word and is checked before anything is kept: below
// 16 or above the largest message a client sends, the frame is refused. The
// space offered for the next read never reaches past the current frame, so a
// read takes no byte of a following message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/frame.h"

// The largest message a client sends: a chunk of the largest transfer buffer
// (1 MiB) with its header; an opening message is far smaller.
inline constexpr std::size_t kMaxClientFrame = kFrameHeaderSize + 1048576;

enum class FrameProgress { kNeedMore, kComplete, kBadLength };

class FrameAssembler {
 public:
  explicit FrameAssembler(std::size_t max_length = kMaxClientFrame) : max_length_(max_length) {}

  // Where the next bytes go: the rest of the header, then the rest of the frame.
  std::span<std::uint8_t> Space();
  // count bytes were written into Space().
  FrameProgress Commit(std::size_t count);

  // The frame, once Commit said kComplete.
  const FrameHeader& header() const { return header_; }
  std::span<const std::uint8_t> payload() const;

  // Starts the next frame.
  void Reset();

 private:
  std::size_t max_length_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kFrameHeaderSize);
  std::size_t filled_ = 0;
  std::size_t wanted_ = kFrameHeaderSize;
  FrameHeader header_;
};
