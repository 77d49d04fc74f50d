// Assembling client frames: lengths the server refuses, and frames that
// arrive a byte at a time without a read ever reaching past them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "server/frame_assembler.h"

namespace {

// Builds a code-130 header declaring the given total length, header included.
std::array<std::uint8_t, 16> HeaderBytes(std::int32_t length) {
  std::array<std::uint8_t, 16> bytes{};
  EncodeFrameHeader(bytes, {130, 0, length, 0});
  return bytes;
}

FrameProgress FeedHeader(FrameAssembler& frames, std::int32_t length) {
  const auto bytes = HeaderBytes(length);
  // Assumes a fresh assembler offers at least 16 bytes of space.
  std::memcpy(frames.Space().data(), bytes.data(), bytes.size());
  return frames.Commit(bytes.size());
}

// The declared length counts the 16 header bytes. So 16 is complete with no payload, anything
// below 16 or above kMaxClientFrame is refused, and exactly kMaxClientFrame waits for its payload.
TEST(FrameAssembler, ChecksTheDeclaredLength) {
  struct Case {
    std::int32_t length;
    FrameProgress progress;
  };
  const std::int32_t largest = static_cast<std::int32_t>(kMaxClientFrame);
  for (const Case& c : {Case{16, FrameProgress::kComplete}, Case{15, FrameProgress::kBadLength},
                        Case{0, FrameProgress::kBadLength}, Case{-1, FrameProgress::kBadLength},
                        Case{0x7FFFFFFF, FrameProgress::kBadLength}, Case{largest + 1, FrameProgress::kBadLength},
                        Case{largest, FrameProgress::kNeedMore}}) {
    FrameAssembler frames;
    EXPECT_EQ(FeedHeader(frames, c.length), c.progress) << c.length;
  }
}

// Frames of 21, 16 and 40 bytes are sent back to back, one byte per Commit. Each payload byte
// equals its own offset, so the last one is length-1. A read past a frame would misplace the next
// header and change the lengths seen.
TEST(FrameAssembler, AssemblesByteByByteAndStopsAtTheFrame) {
  std::vector<std::uint8_t> stream;
  for (std::int32_t length : {21, 16, 40}) {
    const auto header = HeaderBytes(length);
    stream.insert(stream.end(), header.begin(), header.end());
    for (std::int32_t i = 16; i < length; ++i) stream.push_back(static_cast<std::uint8_t>(i));
  }
  FrameAssembler frames;
  std::vector<std::int32_t> lengths;
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::span<std::uint8_t> space = frames.Space();
    ASSERT_FALSE(space.empty());
    space[0] = stream[at++];
    const FrameProgress progress = frames.Commit(1);
    ASSERT_NE(progress, FrameProgress::kBadLength);
    if (progress != FrameProgress::kComplete) continue;
    lengths.push_back(frames.header().length);
    EXPECT_EQ(frames.payload().size(), static_cast<std::size_t>(frames.header().length - 16));
    if (!frames.payload().empty()) {
      EXPECT_EQ(frames.payload().back(), frames.header().length - 1);
    }
    // Reset is what lets the next frame begin. Without it the assembler is still holding the
    // finished frame.
    frames.Reset();
  }
  EXPECT_EQ(lengths, (std::vector<std::int32_t>{21, 16, 40}));
}

}  // namespace
